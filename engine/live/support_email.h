// The sender address of the session report e-mail.
//
// The build sets the default (CMake cache variable QUADRILL_SUPPORT_EMAIL,
// passed as a compile definition); the environment variable of the same
// name, read at each session end, overrides it without a rebuild.
#pragma once

#ifndef QUADRILL_SUPPORT_EMAIL
#define QUADRILL_SUPPORT_EMAIL "support@quadrill.invalid"
#endif

#define QUADRILL_SUPPORT_EMAIL_ENV "QUADRILL_SUPPORT_EMAIL"
