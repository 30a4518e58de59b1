// Reads dependency-cruiser's JSON on stdin and fails when sibling folders import each other in a
// loop: for every import, the two folders just below the deepest folder the two files share. Every
// folder is held to it, at any depth: rooms, their folders and the folders inside those.
import { readFileSync } from "node:fs";

const { modules } = JSON.parse(readFileSync(0, "utf8"));
// shell/ and extraction_safety_admin/ only group rooms: their folders stand at the top themselves.
const GROUPS = new Set(["shell", "extraction_safety_admin"]);
const segments = (path) => {
  const parts = path.split("/");
  return GROUPS.has(parts[0]) && parts.length > 2
    ? [`${parts[0]}/${parts[1]}`, ...parts.slice(2)]
    : parts;
};
// Tests may reach across for fixtures; the rooms' own code may not.
const isTest = (path) =>
  /\.test\.tsx?$/.test(path) || path.startsWith("tests/");
const edges = new Map(); // parent folder -> Map(child -> Set(child))
const example = new Map(); // "a -> b" -> one import that makes the edge
for (const module of modules) {
  if (isTest(module.source)) continue;
  const from = segments(module.source);
  for (const dependency of module.dependencies) {
    if (
      dependency.coreModule ||
      dependency.couldNotResolve ||
      /node_modules/.test(dependency.resolved)
    )
      continue;
    if (isTest(dependency.resolved)) continue;
    const to = segments(dependency.resolved);
    let shared = 0;
    while (
      shared < from.length - 1 &&
      shared < to.length - 1 &&
      from[shared] === to[shared]
    )
      shared++;
    // Only folders count: a file beside a folder is not part of a folder circle.
    if (shared >= from.length - 1 || shared >= to.length - 1) continue;
    const parent = from.slice(0, shared).join("/");
    const a = from[shared];
    const b = to[shared];
    if (!edges.has(parent)) edges.set(parent, new Map());
    const graph = edges.get(parent);
    if (!graph.has(a)) graph.set(a, new Set());
    graph.get(a).add(b);
    const key = `${parent}|${a}|${b}`;
    if (!example.has(key))
      example.set(key, `${module.source} -> ${dependency.resolved}`);
  }
}

// Tarjan's strongly connected components, per parent folder.
let failed = false;
for (const [parent, graph] of edges) {
  let index = 0;
  const indices = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const visit = (node) => {
    indices.set(node, index);
    low.set(node, index++);
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!indices.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node), low.get(next)));
      } else if (onStack.has(next))
        low.set(node, Math.min(low.get(node), indices.get(next)));
    }
    if (low.get(node) !== indices.get(node)) return;
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length < 2) return;
    failed = true;
    const where = parent || "(top)";
    console.log(
      `FAIL: folders of ${where} import each other in a circle: ${component.sort().join(", ")}`,
    );
    for (const a of component) {
      for (const b of graph.get(a) ?? []) {
        if (component.includes(b))
          console.log(`  ${example.get(`${parent}|${a}|${b}`)}`);
      }
    }
  };
  for (const node of graph.keys()) if (!indices.has(node)) visit(node);
}
process.exit(failed ? 1 : 0);
