"""Suite-wide settings: the Hypothesis profiles, and the check that a
sanitized run imports the sanitized build it was asked to test."""

import os

import pytest
from hypothesis import HealthCheck, settings

# "ci" replays the same examples on every run (make test, make sanitize);
# "fuzz" draws fresh ones, many more (make fuzz).
settings.register_profile("ci", derandomize=True, max_examples=80, deadline=None,
                          suppress_health_check=[HealthCheck.too_slow], database=None)
settings.register_profile("fuzz", max_examples=3000, deadline=None,
                          suppress_health_check=[HealthCheck.too_slow], database=None)
settings.load_profile(os.environ.get("VANTREL_HYPOTHESIS_PROFILE", "ci"))


def pytest_sessionstart(session):
    expected = os.environ.get("VANTREL_EXPECT_BUILD")
    if expected:
        from vantrel.filters.rank import basicrank, histbase, histbase_3d
        for module in (basicrank, histbase, histbase_3d):
            if not os.path.realpath(module.__file__).startswith(os.path.realpath(expected)):
                raise pytest.UsageError(f"{module.__name__} comes from {module.__file__}, "
                                        f"not from {expected}")
