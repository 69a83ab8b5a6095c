#!/usr/bin/env python3
"""Fills a Qt Linguist .ts file from the Japanese glossary (scripts/ja_glossary.py)
and checks it.

  fill-translations.py FILE.ts           set every translation the glossary knows
  fill-translations.py --check FILE.ts   change nothing; exit 1 on any problem
  fill-translations.py --plurals FILE.ts the English plural forms (scripts/en_plurals.py)

Messages with a count (%n) have one form per plural form of the language: the
Japanese glossary gives one text for all, the English plurals a
(singular, plural) pair.

A message is looked up by (context, source, disambiguation), then by
(source, disambiguation), then by its source text alone. A translation already
finished in the file (for example one made in Qt Linguist) is kept when the
glossary has none. The check reports entries that are unfinished, obsolete or
vanished, and translations that lose a placeholder, an HTML tag, a keyboard
accelerator, a line break or the blanks at either end of the source.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ja_glossary import GLOSSARY  # noqa: E402
from en_plurals import PLURALS  # noqa: E402

PLACEHOLDER = re.compile(r"%(\d+)")
TAG = re.compile(r"<[^<>]+>")
ENTITY_NAMES = ("quot", "amp", "lt", "gt", "nbsp", "apos")
ACCELERATOR = re.compile(r"&(?!(?:%s|#\d+);)([A-Za-z0-9])" % "|".join(ENTITY_NAMES))


def lookup(context, source, comment):
    if "--plurals" in sys.argv:
        return PLURALS.get(source)
    for key in ((context, source, comment), (source, comment), source if comment is None else None):
        if key is not None and key in GLOSSARY:
            return GLOSSARY[key]
    if comment is not None and source in GLOSSARY:
        return GLOSSARY[source]
    return None


def problems(source, translation):
    """What a translation breaks in its source; an empty list when it is sound."""
    found = []
    if sorted(set(PLACEHOLDER.findall(source))) != sorted(set(PLACEHOLDER.findall(translation))):
        found.append("placeholders differ")
    if sorted(TAG.findall(source)) != sorted(TAG.findall(translation)):
        found.append("HTML tags differ")
    for key in ACCELERATOR.findall(source):
        if not re.search(r"&" + re.escape(key), translation, re.IGNORECASE):
            found.append("accelerator &%s lost" % key)
    for entity in ("&lt;", "&gt;", "&amp;", "&nbsp;"):
        if source.count(entity) != translation.count(entity):
            found.append("entity %s count differs" % entity)
    if source.count("\n") != translation.count("\n"):
        found.append("line breaks differ")
    lead = lambda s: s[: len(s) - len(s.lstrip())]
    trail = lambda s: s[len(s.rstrip()):]
    if lead(source) != lead(translation) or trail(source) != trail(translation):
        found.append("blanks at the ends differ")
    return found


def messages(tree):
    for context in tree.getroot().findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            comment = message.find("comment")
            yield name, message, message.findtext("source"), comment.text if comment is not None else None


def main(argv):
    check = "--check" in argv
    paths = [a for a in argv if not a.startswith("--")]
    if len(paths) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    path = paths[0]
    tree = ET.parse(path)
    errors = []
    filled = 0
    total = 0
    for context, message, source, comment in messages(tree):
        total += 1
        element = message.find("translation")
        where = "%s | %r | %r" % (context, source, comment)
        kind = element.get("type")
        if kind in ("obsolete", "vanished"):
            errors.append("%s entry: %s" % (kind, where))
            continue
        forms = element.findall("numerusform")
        if forms:
            if not check:
                text = lookup(context, source, comment)
                if text is not None:
                    texts = [text] * len(forms) if isinstance(text, str) else list(text)
                    for form, value in zip(forms, texts):
                        form.text = value
                    element.attrib.pop("type", None)
                    filled += 1
            if element.get("type") == "unfinished" or any(not (f.text or "").strip() for f in forms):
                errors.append("untranslated: %s" % where)
                continue
            for form in forms:
                for problem in problems(source.replace("%n", "%0"), form.text.replace("%n", "%0")):
                    errors.append("%s: %s => %r" % (problem, where, form.text))
            continue
        if not check:
            text = lookup(context, source, comment)
            if text is not None:
                element.text = text
                element.attrib.pop("type", None)
                filled += 1
                kind = None
        text = element.text or ""
        # A separator made of blanks translates to blanks; any other text needs more.
        if element.get("type") == "unfinished" or not text or (not text.strip() and source.strip()):
            errors.append("untranslated: %s" % where)
            continue
        for problem in problems(source, element.text):
            errors.append("%s: %s => %r" % (problem, where, element.text))
    if not check:
        tree.write(path, encoding="utf-8", xml_declaration=True)
        print("fill-translations: %d of %d entries filled from the glossary" % (filled, total))
    for error in errors:
        print(error, file=sys.stderr)
    if check:
        print("fill-translations: %d entries, %d problems" % (total, len(errors)))
    return 1 if (check and errors) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
