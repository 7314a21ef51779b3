import os

import pytest

from support import write_large_dbf


@pytest.fixture(scope="session")
def large_dbc(tmp_path_factory):
    """A table of a few hundred MB, so that reading it takes a while."""
    import quarnelo
    folder = tmp_path_factory.mktemp("large")
    dbf = str(folder / "large.dbf")
    write_large_dbf(dbf, 3_000_000)
    out = str(folder / "large.dbc")
    quarnelo.dbf2dbc(dbf, output=out)
    os.remove(dbf)
    return out
