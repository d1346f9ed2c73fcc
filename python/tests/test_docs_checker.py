"""tools/check_docs_site.py finds what it is meant to find, on a small site."""
import importlib.util
import os
import pathlib
import shutil

import pytest

TOOL = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_docs_site.py"

pytestmark = pytest.mark.skipif(
    shutil.which("chromium") is None and os.environ.get("CI") != "true",
    reason="Chromium is not installed (tools/setup.R installs it)")


def load_checker():
    spec = importlib.util.spec_from_file_location("check_docs_site", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082")

PAGES = {
    "r/index.html": '<a href="page.html#here">ok</a><a href="../python/index.html">ok</a>'
                    '<img src="pixel.png" alt="">',
    "r/page.html": '<h2 id="here">Here</h2><a href="index.html">back</a>',
    "python/index.html": '<a href="gone.html">broken</a><a href="../r/page.html#nowhere">x</a>'
                         '<img src="missing.png" alt=""><script>console.error("boom")</script>'
                         '<script>undefined_function()</script>'
                         '<script src="https://cdn.example.invalid/library.js"></script>',
}


@pytest.mark.parametrize("faulty", [False, True])
def test_checker_finds_each_kind_of_problem(tmp_path, faulty):
    pages = dict(PAGES)
    if not faulty:
        pages["python/index.html"] = '<a href="../r/index.html">ok</a>'
    for name, body in pages.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f"<!DOCTYPE html><html><head><title>t</title></head><body>{body}</body></html>")
    (tmp_path / "r" / "pixel.png").write_bytes(PNG)
    checked, problems = load_checker().check_sites(str(tmp_path), str(tmp_path / "shots"))
    assert len(checked) == 3
    assert sorted(os.listdir(tmp_path / "shots")) == ["python-home.png", "r-home.png"]
    found = "\n".join(p for page in problems.values() for p in page)
    if not faulty:
        assert problems == {}
        return
    assert list(problems) == [str(tmp_path / "python" / "index.html")]
    for expected in ["broken link: file://", "missing anchor: file://", "image does not render",
                     "console error: boom", "uncaught exception: ReferenceError",
                     "loads from the network: https://cdn.example.invalid/library.js"]:
        assert expected in found
