"""json_tree's --format json and --format dot against Python's own JSON reader and graphviz.

For sample.json and a set of generated documents (seeded, so every run sees the same ones), the
parse tree written as JSON must rebuild the very value that Python's json module reads from the
file: objects from their members' keys and values, arrays from their elements, scalars from
their leaf text. Every leaf's text must be the bytes of its span, and every node's span must lie
in its parent's, after its elder sibling's. The DOT of the same tree, drawn by graphviz, must
have one box per node, an edge per child, and for each box the rule name and, for a leaf, its
text in single quotes.

    check_tree_formats.py JSON_TREE DOT CASES_DIR WORK_DIR
"""
import json
import os
import random
import subprocess
import sys

program, dot, cases, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def random_string(rng):
    alphabet = 'ab "\\/\b\f\n\r\t\u0001\u001f<&>é€😀\u2028'
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(8)))


def random_value(rng, depth):
    kind = rng.randrange(8 if depth < 6 else 5)
    if kind == 0:
        return rng.choice([True, False, None])
    if kind == 1:
        return rng.randrange(-10**12, 10**12)
    if kind == 2:
        return rng.uniform(-1e6, 1e6) * 10.0 ** rng.randrange(-30, 30)
    if kind in (3, 4):
        return random_string(rng)
    if kind in (5, 6):
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {random_string(rng) + str(i): random_value(rng, depth + 1)
            for i in range(rng.randrange(4))}


def as_node(value, name):
    """A node of the tree as --format json writes it, an inner node as the array of its own
    object and its children, in the form {rule, begin, end, text} or {rule, begin, end,
    children: [nodes]}."""
    if isinstance(value, dict):
        return value
    node = dict(value[0])
    if node["children"] != len(value) - 1:
        fail(name, f"{node['rule']} counts {node['children']} children of {len(value) - 1}")
    node["children"] = [as_node(child, name) for child in value[1:]]
    return node


def rebuild(node, source, name):
    """The value that a node of the parse tree stands for, checking spans and leaf texts."""
    begin, end = node["begin"], node["end"]
    if "text" in node:
        if node["text"] != source[begin:end].decode("utf-8"):
            fail(name, f"leaf text {node['text']!r} is not its span {begin}..{end}")
        if node["rule"] == "array":
            return []
        if node["rule"] == "object":
            return {}
        return json.loads(node["text"])
    position = begin
    for child in node["children"]:
        if not position <= child["begin"] <= child["end"] <= end:
            fail(name, f"span {child['begin']}..{child['end']} outside {position}..{end}")
        position = child["end"]
    values = [rebuild(child, source, name) for child in node["children"]]
    if node["rule"] == "array":
        return values
    if node["rule"] == "member":
        return tuple(values)
    if node["rule"] == "object":
        return dict(values)
    fail(name, f"unexpected inner node {node['rule']}")
    return None


def nodes_of(node):
    yield node
    for child in node.get("children", []):
        yield from nodes_of(child)


def check(name, path):
    with open(path, "rb") as file:
        source = file.read()
    expected = json.loads(source)
    written = subprocess.run([program, "--parse-tree", "--format", "json", path],
                             capture_output=True, check=False)
    if written.returncode != 0 or written.stderr:
        fail(name, f"--format json: status {written.returncode}, {written.stderr!r}")
        return
    tree = as_node(json.loads(written.stdout), name)
    if rebuild(tree, source, name) != expected:
        fail(name, "the tree does not rebuild the document's value")

    graph = subprocess.run([program, "--parse-tree", "--format", "dot", path],
                           capture_output=True, check=False)
    drawn = subprocess.run([dot, "-Tjson"], input=graph.stdout, capture_output=True, check=False)
    if graph.returncode != 0 or drawn.returncode != 0:
        fail(name, f"--format dot: status {graph.returncode}, dot: {drawn.stderr!r}")
        return
    layout = json.loads(drawn.stdout)
    nodes = list(nodes_of(tree))
    objects = sorted(layout["objects"], key=lambda o: int(o["name"][1:]))
    if len(objects) != len(nodes) or len(layout.get("edges", [])) != len(nodes) - 1:
        fail(name, f"{len(objects)} boxes and {len(layout.get('edges', []))} edges "
                   f"for {len(nodes)} nodes")
        return
    # Both are numbered depth first, in the order of the children.
    for node, box in zip(nodes, objects):
        lines = [op["text"] for op in box["_ldraw_"] if op["op"] == "T"]
        label = [node["rule"]] + (["'" + node["text"] + "'"] if "text" in node else [])
        if lines != label:
            fail(name, f"box {box['name']} shows {lines}, expected {label}")


check("sample", os.path.join(cases, "sample.json"))
rng = random.Random(16)
for number in range(40):
    document = {"root": [random_value(rng, 0) for _ in range(3)]}
    path = os.path.join(work, f"generated_{number}.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(document, file, ensure_ascii=rng.random() < 0.5, indent=rng.choice([None, 2]))
    check(f"generated_{number}", path)

for failure in failures[:20]:
    print("FAIL", failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
