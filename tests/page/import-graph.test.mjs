import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, posix, sep } from 'node:path';

const SOURCE_FOLDER = new URL('../../src/', import.meta.url).pathname;

// Static `import … from '…'`, bare `import '…'` and `export … from '…'`, across lines.
const IMPORT_STATEMENT =
  /^\s*(?:import\s+(?:[\w$*{},\s]+?\s+from\s+)?|export\s+(?:\*(?:\s+as\s+[\w$]+)?|\{[^}]*\})\s*from\s+)['"]([^'"]+)['"]/gm;

function importsOf(source) {
  return [...source.matchAll(IMPORT_STATEMENT)].map((match) => match[1]);
}

// Every module under the folder, by its path from there, with the modules it imports.
function sourceImportGraph(folder) {
  const modules = readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.js'))
    .map((name) => name.split(sep).join(posix.sep));
  const graph = new Map();
  for (const name of modules) {
    const imported = importsOf(readFileSync(join(folder, name), 'utf8'))
      .filter((specifier) => specifier.startsWith('.'))
      .map((specifier) => posix.join(posix.dirname(name), specifier));
    graph.set(name, imported.filter((target) => modules.includes(target)));
  }
  return graph;
}

// Depth-first search; a module met again while it is still on the path closes a cycle.
function findImportCycle(graph) {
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

test('the cycle search finds a circle and passes floors', () => {
  const cases = [
    [{ 'a.js': ['b.js'], 'b.js': ['c.js', 'd.js'], 'c.js': ['d.js'], 'd.js': [] }, null],
    [{ 'a.js': ['b.js'], 'b.js': ['c.js'], 'c.js': ['a.js'] }, ['a.js', 'b.js', 'c.js', 'a.js']],
    [{ 'a.js': ['b.js'], 'b.js': ['c.js'], 'c.js': ['b.js'] }, ['b.js', 'c.js', 'b.js']],
    [{ 'a.js': ['a.js'] }, ['a.js', 'a.js']],
  ];
  for (const [graph, cycle] of cases) {
    assert.deepEqual(findImportCycle(new Map(Object.entries(graph))), cycle, JSON.stringify(graph));
  }
});

test('the import reader sees every form of static import', () => {
  const source = [
    "import { a } from './a.js';",
    "import {\n  b,\n  c,\n} from './b.js';",
    "import * as d from './d.js';",
    "import './e.js';",
    "export { f } from './f.js';",
    "export const text = 'not-a-module.js';",
  ].join('\n');
  assert.deepEqual(importsOf(source), ['./a.js', './b.js', './d.js', './e.js', './f.js']);
});

test('the page modules import each other in one direction, without a cycle', () => {
  const graph = sourceImportGraph(SOURCE_FOLDER);
  assert.ok(graph.size > 1 && [...graph.values()].some((targets) => targets.length), 'the page modules were not found');
  assert.ok([...graph.values()].flat().some((target) => target.includes('/')), 'no import into a folder was followed');
  const cycle = findImportCycle(graph);
  assert.equal(cycle, null, cycle && `import cycle: ${cycle.join(' → ')}`);
});
