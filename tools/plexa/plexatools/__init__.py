# SPDX-License-Identifier: MIT
"""Tools around plexa's results: plexa-stats reads a trace, plexa-sweep runs replications."""
