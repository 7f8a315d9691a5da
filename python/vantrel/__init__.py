"""vantrel: exact, fast local-histogram (rank) image filters."""

__version__ = "0.1.0"
