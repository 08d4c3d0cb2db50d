#!/usr/bin/env python3
"""Every interface text has a finished translation in every language.

usage: translations_complete.py LUPDATE SOURCE_DIR TRANSLATIONS_DIR

lupdate reads the texts of the whole source tree into a temporary file; each
language folder of TRANSLATIONS_DIR (all but the source language's, whose
texts are the source texts) must translate every one of them, in exactly one
of its .ts files.

The check is run a second time with one new text added to the sources, and
must then fail: a check that finds nothing to compare proves nothing.
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SOURCE_LANGUAGE = "zh_CN"
# A tr() text lupdate gives no context it can know: the translation it is
# looked up under at run time is then not the one checked here.
CONTEXT_WARNINGS = ("lacks Q_OBJECT macro",)


def messages(ts_path):
    """{(context, source, comment): translation element} of one .ts file."""
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = (name, message.findtext("source") or "", message.findtext("comment") or "")
            found[key] = message.find("translation")
    return found


def finished(translation):
    if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
        return False
    forms = translation.findall("numerusform")
    if forms:
        return all((form.text or "").strip() for form in forms)
    return bool((translation.text or "").strip())


def source_texts(lupdate, inputs, work_dir):
    """The texts lupdate finds in inputs, and the problems it reports."""
    out = os.path.join(work_dir, "sources.ts")
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([lupdate, "-no-obsolete", "-locations", "absolute", *inputs, "-ts", out],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if run.returncode != 0 or not os.path.exists(out):
        sys.exit("lupdate failed:\n" + run.stdout)
    problems = [line for line in run.stdout.splitlines() if any(w in line for w in CONTEXT_WARNINGS)]
    found = {}
    for context in ET.parse(out).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = (name, message.findtext("source") or "", message.findtext("comment") or "")
            location = message.find("location")
            if location is None:
                found[key] = "?"
            else:
                path = os.path.normpath(os.path.join(work_dir, location.get("filename", "")))
                root = os.path.dirname(os.path.abspath(inputs[0]))
                found[key] = "%s:%s" % (os.path.relpath(path, root), location.get("line", "?"))
    return found, problems


def faults(texts, language_dir):
    """What language_dir lacks for texts, one line each."""
    translated = {}
    lines = []
    for name in sorted(os.listdir(language_dir)):
        if not name.endswith(".ts"):
            continue
        for key, translation in messages(os.path.join(language_dir, name)).items():
            if not finished(translation):
                if key in texts:
                    lines.append("unfinished in %s: %s" % (name, key))
                continue
            earlier = translated.get(key)
            if earlier:
                # lrelease keeps one of the two, whichever it meets first.
                lines.append("translated in both %s and %s: %s" % (earlier[0], name, key))
            translated.setdefault(key, (name, translation))
    for key, where in sorted(texts.items()):
        if key not in translated:
            lines.append("no translation (%s): %s" % (where, key))
    return lines


def check(lupdate, inputs, translations_dir, work_dir):
    texts, problems = source_texts(lupdate, inputs, work_dir)
    if len(texts) < 10:
        return ["lupdate found only %d texts" % len(texts)]
    lines = ["lupdate cannot tell the context: " + p for p in problems]
    for language in sorted(os.listdir(translations_dir)):
        folder = os.path.join(translations_dir, language)
        if language != SOURCE_LANGUAGE and os.path.isdir(folder):
            lines += ["%s: %s" % (language, line) for line in faults(texts, folder)]
    return lines


def main():
    lupdate, source_dir, translations_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work_dir:
        lines = check(lupdate, [source_dir], translations_dir, work_dir)
        for line in lines:
            print(line)

        probe = os.path.join(work_dir, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as f:
            f.write('#include <QObject>\nQString probe() { return QObject::tr("一个没有译文的新文本"); }\n')
        if not any("一个没有译文的新文本" in line for line in check(lupdate, [source_dir, probe],
                                                                   translations_dir, work_dir)):
            lines.append("a new text without translation went unnoticed")
            print(lines[-1])
    if lines:
        print("%d fault(s). Translate the texts in %s (lupdate SOURCE -ts FILE shows them)."
              % (len(lines), translations_dir))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
