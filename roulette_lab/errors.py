"""The tool's own failure: what it reports in one line and a non-zero exit."""


class ToolError(Exception):
    """A failure the tool reports in one line and a non-zero exit."""
