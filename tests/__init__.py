"""The suite: tests by subject in the packages below; see conftest.py."""
