"""Stand-in for the host's Percentages module (imported, never called)."""
