// What the page's import test and the host's include test both ask of a graph of names, each
// name mapped to the names it depends on: a circle in it, and the edges that climb floors.

// Depth-first search; a name met again while it is still on the path closes a cycle.
export function findCycle(graph) {
  const finished = new Set();
  const path = [];
  const visit = (name) => {
    const onPath = path.indexOf(name);
    if (onPath !== -1) return [...path.slice(onPath), name];
    if (finished.has(name)) return null;
    path.push(name);
    for (const target of graph.get(name) ?? []) {
      const cycle = visit(target);
      if (cycle) return cycle;
    }
    path.pop();
    finished.add(name);
    return null;
  };
  for (const name of graph.keys()) {
    const cycle = visit(name);
    if (cycle) return cycle;
  }
  return null;
}

// Every edge to a floor above its source's own, given each name's floor and the floors from
// the top down.
export function climbingEdges(graph, floors, floorsTopDown) {
  const height = (name) => floorsTopDown.length - floorsTopDown.indexOf(floors.get(name));
  return [...graph].flatMap(([name, targets]) =>
    targets
      .filter((target) => height(target) > height(name))
      .map((target) => `${name} (${floors.get(name)}) → ${target} (${floors.get(target)})`),
  );
}
