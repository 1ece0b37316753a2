import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, posix, sep } from 'node:path';
import { climbingEdges, findCycle } from './dependency-graph.mjs';

const HOST_SOURCES = new URL('../../host/src/', import.meta.url).pathname;
const MAP = new URL('../../docs/architecture.md', import.meta.url).pathname;

// The host's floors from the top down; a folder includes only from its own floor or lower.
const FLOORS = ['the program', 'application', 'commands', 'subsystem', 'shell', 'shared'];
const SHELL_INTERFACE = 'shell/shell.h';

const INCLUDE = /^[ \t]*#[ \t]*include[ \t]+"([^"]+)"/gm;
const SOURCE_FILE = /\.(h|cpp|inc|in)$/;

function includesOf(source) {
  return [...source.matchAll(INCLUDE)].map((match) => match[1]);
}

// Every source file under the folder, by its path from there, with the files it includes (a
// path from the folder, as the build's include path reads it, or from the including file's
// own folder); an include that names neither is unresolved, so a moved file cannot slip out.
function sourceIncludeGraph(folder) {
  const files = readdirSync(folder, { recursive: true })
    .map((name) => name.split(sep).join(posix.sep))
    .filter((name) => SOURCE_FILE.test(name));
  const graph = new Map();
  const unresolved = [];
  for (const name of files) {
    const targets = [];
    for (const included of includesOf(readFileSync(join(folder, name), 'utf8'))) {
      const target = [included, posix.join(posix.dirname(name), included)].find((path) => files.includes(path));
      if (target) targets.push(target);
      else unresolved.push(`${name}: ${included}`);
    }
    graph.set(name, targets);
  }
  return { graph, unresolved };
}

// The file's folder as the map names it: `lib/memory/`, or `` for the top of `host/src/`.
function folderOf(file) {
  const folder = posix.dirname(file);
  return folder === '.' ? '' : `${folder}/`;
}

// The files' graph folded into its folders': an edge for each folder a file includes from.
function folderGraph(fileGraph) {
  const folders = new Map();
  for (const [name, targets] of fileGraph) {
    const from = folderOf(name);
    const reached = folders.get(from) ?? new Set();
    for (const target of targets) if (folderOf(target) !== from) reached.add(folderOf(target));
    folders.set(from, reached);
  }
  return new Map([...folders].map(([folder, reached]) => [folder, [...reached].sort()]));
}

// Each host folder's floor as the map's table of floors gives it: a row names a floor, then
// its folders as paths from `host/src/` (`host/src/` itself for its top).
function floorsInMap(markdown) {
  const section = markdown.slice(markdown.indexOf("### The host's floors"));
  const table = section.slice(0, section.indexOf('\n#', 1));
  const floors = new Map();
  for (const line of table.split('\n')) {
    const row = line.match(/^\| (.+?) \| (.*?) \|/);
    if (!row || !FLOORS.includes(row[1])) continue;
    for (const [, folder] of row[2].matchAll(/`([\w/.-]*\/)`/g)) floors.set(folder.replace(/^host\/src\//, ''), row[1]);
  }
  return floors;
}

// The file with everything it includes, however indirectly.
function reachedFrom(fileGraph, start) {
  const reached = new Set([start]);
  for (const name of reached) for (const target of fileGraph.get(name) ?? []) reached.add(target);
  return reached;
}

test('the include reader takes quoted includes, however spaced, and no system or commented one', () => {
  const source = [
    '#include "lib/shared/result.h"',
    '#  include "shell/shell.h"',
    '  #include  "lib/relay/single_byte_indexes.inc"',
    '#include <string>',
    '// #include "lib/app/app_run.h"',
    'const char* text = "#include \\"not/a/file.h\\"";',
  ].join('\n');
  assert.deepEqual(includesOf(source), ['lib/shared/result.h', 'shell/shell.h', 'lib/relay/single_byte_indexes.inc']);
});

test('the folder graph keeps one edge per folder reached, and none within a folder', () => {
  const files = new Map([
    ['main.cpp', ['lib/app/run.h']],
    ['lib/app/run.h', ['lib/app/setup.h', 'shell/shell.h']],
    ['lib/app/setup.h', ['shell/shell.h', 'lib/shared/result.h']],
    ['shell/shell.h', ['lib/shared/result.h']],
    ['lib/shared/result.h', []],
  ]);
  assert.deepEqual(
    folderGraph(files),
    new Map([
      ['', ['lib/app/']],
      ['lib/app/', ['lib/shared/', 'shell/']],
      ['shell/', ['lib/shared/']],
      ['lib/shared/', []],
    ]),
  );
});

test('the map reader takes each folder\'s floor from the table of floors only', () => {
  const markdown = [
    '## The host: `host/`',
    '| `lib/stray/` | shared | before the table |',
    "### The host's floors",
    '| floor | folders | what it holds |',
    '|---|---|---|',
    '| the program | `host/src/` itself: `main.cpp` | the start |',
    '| subsystem | `lib/memory/`, `lib/window/` | the subsystems, beside `shell/` |',
    '| shared | `lib/shared/` | what several folders use |',
    '### `lib/app/`',
    '| application | `lib/app/` | after the table |',
  ].join('\n');
  assert.deepEqual(
    floorsInMap(markdown),
    new Map([
      ['', 'the program'],
      ['lib/memory/', 'subsystem'],
      ['lib/window/', 'subsystem'],
      ['lib/shared/', 'shared'],
    ]),
  );
});

test('every host include names a file under host/src', () => {
  const { graph, unresolved } = sourceIncludeGraph(HOST_SOURCES);
  assert.ok(graph.has(SHELL_INTERFACE) && graph.get(SHELL_INTERFACE).length, 'the shell interface was not read');
  assert.deepEqual(unresolved, []);
});

test('every host folder has its floor in the map and includes nothing from a floor above it, without a circle', () => {
  const folders = folderGraph(sourceIncludeGraph(HOST_SOURCES).graph);
  const floors = floorsInMap(readFileSync(MAP, 'utf8'));
  assert.ok(folders.size > 5, 'the host folders were not found');
  const withoutFloor = [...folders.keys()].filter((folder) => !FLOORS.includes(floors.get(folder)));
  assert.deepEqual(withoutFloor, [], "folders without a floor in docs/architecture.md's table of the host's floors");
  const notFolders = [...floors.keys()].filter((folder) => !folders.has(folder));
  assert.deepEqual(notFolders, [], 'folders docs/architecture.md names that hold no source under host/src');
  assert.deepEqual(climbingEdges(folders, floors, FLOORS), [], 'includes from a floor above');
  const cycle = findCycle(folders);
  assert.equal(cycle, null, cycle && `include circle: ${cycle.join(' → ')}`);
});

test('the shell interface needs nothing above the shell', () => {
  const { graph } = sourceIncludeGraph(HOST_SOURCES);
  const floors = floorsInMap(readFileSync(MAP, 'utf8'));
  const allowed = FLOORS.slice(FLOORS.indexOf('shell'));
  const above = [...reachedFrom(graph, SHELL_INTERFACE)].filter((file) => !allowed.includes(floors.get(folderOf(file))));
  assert.deepEqual(above, [], `${SHELL_INTERFACE} includes, directly or not, files above the shell`);
});
