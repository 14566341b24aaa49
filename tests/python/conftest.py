"""Shared fixtures: the tool and the build's demo archive, named by ctest
through the environment (tests/CMakeLists.txt)."""

import os
import pathlib

import pytest


@pytest.fixture(scope="session")
def cli() -> str:
    path = os.environ.get("PELKORA_CLI")
    if not path:
        pytest.fail("PELKORA_CLI names no pelkora-cli; run these tests through ctest")
    return path


@pytest.fixture(scope="session")
def demo_archive() -> pathlib.Path:
    path = os.environ.get("PELKORA_DEMO")
    if not path or not os.path.exists(path):
        pytest.fail("PELKORA_DEMO names no demo archive; run these tests through ctest")
    return pathlib.Path(path)
