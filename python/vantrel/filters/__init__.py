"""Image filters."""
