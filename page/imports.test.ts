// The rooms of the page, checked from their import statements: no runtime import loop
// anywhere (type-only imports aside, since they vanish at build), page/local-db reaches
// only page/platform, page/model and itself, page/model nothing else of the page, and
// page/sync does not reach back into page/session, and page/receipts lays out paper from
// the settings, the local data and the pairing without reaching the screens that print.
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, test } from 'vitest';

const PAGE = path.resolve(__dirname);

function sourceFiles(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'public' ? [] : sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [full] : [];
  });
}

function resolveImport(from: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = path.resolve(path.dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts')]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return base;
}

/** Static imports and re-exports of a file, each marked runtime or type-only. */
function importsOf(file: string): { target: string; runtime: boolean }[] {
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const out: { target: string; runtime: boolean }[] = [];
  for (const statement of source.statements) {
    if (!(ts.isImportDeclaration(statement) || ts.isExportDeclaration(statement))) continue;
    const specifier = statement.moduleSpecifier;
    if (!specifier || !ts.isStringLiteral(specifier)) continue;
    const target = resolveImport(file, specifier.text);
    if (!target) continue;
    let typeOnly: boolean;
    if (ts.isImportDeclaration(statement)) {
      const clause = statement.importClause;
      const named = clause?.namedBindings;
      typeOnly = !!clause && (clause.isTypeOnly || (!clause.name && !!named && ts.isNamedImports(named)
        && named.elements.length > 0 && named.elements.every((e) => e.isTypeOnly)));
    } else {
      typeOnly = statement.isTypeOnly;
    }
    out.push({ target, runtime: !typeOnly });
  }
  return out;
}

const files = sourceFiles(PAGE);
const graph = new Map(files.map((file) => [file, importsOf(file)]));
const roomOf = (file: string): string => {
  const rel = path.relative(PAGE, file);
  return rel.startsWith('..') ? `outside:${rel}` : rel.split(path.sep)[0]!;
};
const rel = (file: string) => path.relative(PAGE, file);

/** Strongly connected groups of more than one file (or a file importing itself), by Tarjan. */
function runtimeLoops(): string[][] {
  let index = 0;
  const indexOf = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const loops: string[][] = [];
  const visit = (file: string) => {
    indexOf.set(file, index);
    low.set(file, index);
    index += 1;
    stack.push(file);
    onStack.add(file);
    for (const { target, runtime } of graph.get(file) ?? []) {
      if (!runtime || !graph.has(target)) continue;
      if (!indexOf.has(target)) {
        visit(target);
        low.set(file, Math.min(low.get(file)!, low.get(target)!));
      } else if (onStack.has(target)) {
        low.set(file, Math.min(low.get(file)!, indexOf.get(target)!));
      }
    }
    if (low.get(file) === indexOf.get(file)) {
      const group: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        group.push(rel(member));
      } while (member !== file);
      const selfLoop = (graph.get(file) ?? []).some((i) => i.runtime && i.target === file);
      if (group.length > 1 || selfLoop) loops.push(group.sort());
    }
  };
  for (const file of files) if (!indexOf.has(file)) visit(file);
  return loops;
}

/** Imports (type-only included) from one room that reach a room it may not use. */
function outsideRooms(room: string, allowed: readonly string[]): string[] {
  return files
    .filter((file) => roomOf(file) === room)
    .flatMap((file) => (graph.get(file) ?? [])
      .filter(({ target }) => !allowed.includes(roomOf(target)))
      .map(({ target }) => `${rel(file)} -> ${path.relative(PAGE, target)}`));
}

describe('the rooms of the page', () => {
  test('the walk sees the page', () => {
    expect(files.length).toBeGreaterThan(100);
    expect(graph.get(path.join(PAGE, 'main.tsx'))?.length).toBeGreaterThan(0);
  });

  test('no runtime import loop anywhere in the page', () => {
    expect(runtimeLoops()).toEqual([]);
  });

  test('page/local-db imports only page/platform, page/model and itself', () => {
    expect(outsideRooms('local-db', ['local-db', 'platform', 'model'])).toEqual([]);
  });

  test('page/model imports nothing else of the page', () => {
    expect(outsideRooms('model', ['model'])).toEqual([]);
  });

  test('page/receipts imports only page/platform, page/model, page/local-db, page/session, page/kit and itself (tests aside)', () => {
    const allowed = ['receipts', 'platform', 'model', 'local-db', 'session', 'kit'];
    expect(outsideRooms('receipts', allowed).filter((edge) => !/\.test\.tsx? -> /.test(edge))).toEqual([]);
  });

  test('page/session starts the background loops of page/sync; page/sync never reaches back into page/session', () => {
    const back = files
      .filter((file) => roomOf(file) === 'sync' && !/\.test\.tsx?$/.test(file))
      .flatMap((file) => (graph.get(file) ?? []).filter(({ target }) => roomOf(target) === 'session').map(({ target }) => `${rel(file)} -> ${rel(target)}`));
    expect(back).toEqual([]);
  });
});
