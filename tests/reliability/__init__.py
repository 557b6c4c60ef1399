"""The reliability set (marked `reliability`, run again with more fuzzing by `make check`):
leaks, fuzzing, host faults, threads, the installer's and the settings' files under load."""
