"""The installer, Add_strategy_Quadrill: registration at import, the file edits and what a
rewrite keeps."""
