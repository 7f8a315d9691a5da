"""Rank filters: ``basicrank`` holds the filters, ``histbase`` and
``histbase_3d`` the 2-D and 3-D histogram engines they run on."""
