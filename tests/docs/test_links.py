"""Every relative link and picture in README.md and docs/*.md names a file of the checkout."""
import glob
import os
import re

import pytest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOCUMENTS = ["README.md"] + sorted(os.path.relpath(p, TOP) for p in glob.glob(os.path.join(TOP, "docs", "*.md")))
# [text](target) and ![alt](target), and reference definitions "[name]: target".
LINK = re.compile(r"\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)|^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M)


def prose(text):
    """The text without code: fenced blocks, indented blocks and code spans."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    text = re.sub(r"^(?: {4}|\t).*$", "", text, flags=re.M)
    return re.sub(r"`[^`\n]*`", "", text)


def broken_links(path, text):
    """Returns the relative links of the document at path (relative to TOP) whose
    file does not exist or lies outside the checkout."""
    broken = []
    for match in LINK.finditer(prose(text)):
        target = match.group(1) or match.group(2)
        if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I) or target.startswith("#"):
            continue  # a web address, mail, or a place in the same document
        file = os.path.normpath(os.path.join(TOP, os.path.dirname(path), target.split("#")[0]))
        if not file.startswith(TOP + os.sep) or not os.path.exists(file):
            broken.append(target)
    return broken


@pytest.mark.parametrize("document", DOCUMENTS)
def test_relative_links_name_existing_files(document):
    with open(os.path.join(TOP, document), encoding="utf-8") as f:
        assert broken_links(document, f.read()) == []


def test_the_check_sees_broken_links_and_passes_code():
    text = ("[ok](../README.md) ![pic](../scripts/test.sh) [gone](nothing.md) [up](../../etc/passwd)\n"
            "[web](https://example.com/) [here](#top) [there](options.md#digest-cache)\n"
            "[ref]: missing.md\n"
            "`[code](not-a-link.md)`\n\n    [indented](not-a-link.md)\n")
    assert broken_links("docs/x.md", text) == ["nothing.md", "../../etc/passwd", "missing.md"]
    assert len(DOCUMENTS) > 1
