import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, posix, sep } from 'node:path';
import { climbingEdges, findCycle } from './dependency-graph.mjs';

const SOURCE_FOLDER = new URL('../../src/', import.meta.url).pathname;
const MAP = new URL('../../docs/architecture.md', import.meta.url).pathname;

// The page's floors from the top down; a module imports only from its own floor or lower.
const FLOORS = ['boot', 'action', 'the redraw', 'view', 'model', 'state', 'pure'];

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

// Each page module's floor as the map's tables give it, so the map is the one place that says
// it: a section's heading names its folder (`book/`, or none for the spine at the top of
// `src/`), a row its modules and their floor.
function floorsInMap(markdown) {
  const page = markdown.slice(markdown.indexOf('## The page: `src/`'), markdown.indexOf('## The host'));
  const floors = new Map();
  let folder = '';
  for (const line of page.split('\n')) {
    const heading = line.match(/^### (?:`([\w-]+\/)`)?/);
    if (heading) folder = heading[1] ?? '';
    const row = line.match(/^\| (.+?) \| (.*?) \|/);
    for (const [, name] of row?.[1].matchAll(/`([^`]+\.js)`/g) ?? []) floors.set(folder + name, row[2]);
  }
  return floors;
}

test('the cycle search finds a circle and passes floors', () => {
  const cases = [
    [{ 'a.js': ['b.js'], 'b.js': ['c.js', 'd.js'], 'c.js': ['d.js'], 'd.js': [] }, null],
    [{ 'a.js': ['b.js'], 'b.js': ['c.js'], 'c.js': ['a.js'] }, ['a.js', 'b.js', 'c.js', 'a.js']],
    [{ 'a.js': ['b.js'], 'b.js': ['c.js'], 'c.js': ['b.js'] }, ['b.js', 'c.js', 'b.js']],
    [{ 'a.js': ['a.js'] }, ['a.js', 'a.js']],
  ];
  for (const [graph, cycle] of cases) {
    assert.deepEqual(findCycle(new Map(Object.entries(graph))), cycle, JSON.stringify(graph));
  }
});

test('the map reader takes a module\'s floor from its section and row', () => {
  const markdown = [
    '# Architecture',
    '| `stray.js` | boot | before the page section |',
    '## The page: `src/`',
    '### The spine, at the top of `src/`',
    '| module | floor | concern |',
    '|---|---|---|',
    '| `main.js` | boot | boot order, unlike `render.js` |',
    '| `index.html`, `styles.css` | | the document |',
    '### `book/`: a book file',
    '| `import.js` | action | importing |',
    '| `text.js`, `page-list.js` | model | the text |',
    '## The host: `host/`',
    '| `host.js` | pure | after the page section |',
  ].join('\n');
  assert.deepEqual(
    floorsInMap(markdown),
    new Map([
      ['main.js', 'boot'],
      ['book/import.js', 'action'],
      ['book/text.js', 'model'],
      ['book/page-list.js', 'model'],
    ]),
  );
});

test('the floor check names each import that climbs, and passes its own floor and below', () => {
  const floors = new Map([
    ['main.js', 'boot'],
    ['render.js', 'the redraw'],
    ['view.js', 'view'],
    ['other-view.js', 'view'],
    ['state.js', 'state'],
    ['pure.js', 'pure'],
  ]);
  const cases = [
    [{ 'main.js': ['render.js', 'pure.js'], 'view.js': ['other-view.js', 'state.js'], 'state.js': ['pure.js'] }, []],
    [{ 'pure.js': ['state.js'] }, ['pure.js (pure) → state.js (state)']],
    [{ 'view.js': ['render.js', 'state.js'], 'state.js': ['main.js'] }, ['view.js (view) → render.js (the redraw)', 'state.js (state) → main.js (boot)']],
  ];
  for (const [graph, climbs] of cases) {
    assert.deepEqual(climbingEdges(new Map(Object.entries(graph)), floors, FLOORS), climbs, JSON.stringify(graph));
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
  const cycle = findCycle(graph);
  assert.equal(cycle, null, cycle && `import cycle: ${cycle.join(' → ')}`);
});

test('every page module has its floor in the map and imports nothing from a floor above it', () => {
  const graph = sourceImportGraph(SOURCE_FOLDER);
  const floors = floorsInMap(readFileSync(MAP, 'utf8'));
  const withoutFloor = [...graph.keys()].filter((name) => !FLOORS.includes(floors.get(name)));
  assert.deepEqual(withoutFloor, [], 'modules without a floor in docs/architecture.md');
  const notModules = [...floors.keys()].filter((name) => !graph.has(name));
  assert.deepEqual(notModules, [], 'modules docs/architecture.md names that are not under src/');
  assert.deepEqual(climbingEdges(graph, floors, FLOORS), [], 'imports from a floor above');
});
