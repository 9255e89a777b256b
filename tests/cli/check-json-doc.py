#!/usr/bin/env python3
"""Compares the objects quillora-cli wrote with docs/JSON.md: every member written is documented under
its object, every documented member is written, of the type its row names (sizes and durations are
numbers), and every word of a member of words is among those its row names. Arguments: the page, then KIND=FILE pairs (KIND "events" for JSON lines of upload events).
Prints what differs; exits 1 when anything does."""
import json
import re
import sys

WORD_MEMBERS = {"event", "kind", "outcome", "result", "reason"}
TYPES = {"number": (int, float), "text": str, "word": str, "true/false": bool, "object": dict, "array": list}


def has_type(value, documented_type):
    if documented_type.endswith(" or null") and value is None:
        return True
    expected = TYPES[documented_type.removesuffix(" or null")]
    return isinstance(value, expected) and not (expected != bool and isinstance(value, bool))


def documented(page):
    objects, kind = {}, None
    for line in open(page, encoding="utf-8"):
        heading = re.match(r"^### (.+?)\s*$", line)
        if heading:
            kind = heading.group(1)
            objects[kind] = {}
            continue
        member = re.match(r"^\| `([a-z_]+)` \|(.*)$", line)
        if member and kind:
            objects[kind][member.group(1)] = member.group(2)
    return objects


def written(pairs):
    objects = {}

    def add(kind, value):
        objects.setdefault(kind, []).append(value)
        if kind == "website form":
            for field in value["fields"]:
                add("form field", field)
        if kind == "form field":
            for choice in value["choices"]:
                add("field choice", choice)

    for pair in pairs:
        kind, path = pair.split("=", 1)
        text = open(path, encoding="utf-8").read()
        if kind == "events":
            for line in text.splitlines():
                event = json.loads(line)
                add(event["event"], event)
            continue
        value = json.loads(text)
        for one in value if isinstance(value, list) else [value]:
            add(kind, one)
    return objects


def main():
    docs, outputs = documented(sys.argv[1]), written(sys.argv[2:])
    problems = []
    for kind in sorted(set(docs) ^ set(outputs)):
        problems.append(f"{kind}: " + ("documented, never written" if kind in docs else "written, not documented"))
    for kind in sorted(set(docs) & set(outputs)):
        members = set().union(*(value.keys() for value in outputs[kind]))
        for name in sorted(members - set(docs[kind])):
            problems.append(f"{kind}: member {name} is not documented")
        for name in sorted(set(docs[kind]) - members):
            problems.append(f"{kind}: member {name} is documented but never written")
        for value in outputs[kind]:
            for name in value.keys() & docs[kind].keys():
                documented_type = docs[kind][name].split("|")[0].strip()
                if not has_type(value[name], documented_type):
                    problems.append(f"{kind}: {name} is {json.dumps(value[name])}, not {documented_type}")
            for name in WORD_MEMBERS & value.keys() & docs[kind].keys():
                if f"`{value[name]}`" not in docs[kind][name]:
                    problems.append(f"{kind}: {name} \"{value[name]}\" is not among the documented words")
    print("\n".join(sorted(set(problems))))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
