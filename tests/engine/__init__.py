"""The engine, Quadrill: the simulator, the estimate, the search, the native path, the
module's load and namespace, its stubs and sub-interpreters."""
