// Holds the interface to the back end's command manifest (`ledgora-cli
// --describe`): every invokeCommand call under src/ names a command of the
// table with its keys, argument types and answer type (or one of
// commandsNotBuiltYet, which must not be commands yet); the live-sync lists
// name commands (or, for liveSyncNotBuiltYet, names not yet commands); every
// event listened to is one the back end sends. Each failure says what to
// change. Run by the C++ build before the interface is bundled, and by CTest.
//
//   node ui/tools/check-manifest.mjs --cli BUILD/ledgora-cli
//   node ui/tools/check-manifest.mjs --manifest FILE.json
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = resolve(uiDir, '..');

function readManifest(argv) {
  const at = (name) => {
    const i = argv.indexOf(name);
    return i >= 0 ? argv[i + 1] : undefined;
  };
  const cli = at('--cli');
  const file = at('--manifest');
  if (cli) return JSON.parse(execFileSync(cli, ['--describe'], { encoding: 'utf8', env: { ...process.env, LEDGORA_TEST_HOOKS: '' } }));
  if (file) return JSON.parse(readFileSync(file, 'utf8'));
  console.error('usage: node ui/tools/check-manifest.mjs --cli PATH_TO_LEDGORA_CLI | --manifest FILE');
  process.exit(2);
}

function sourceFiles(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourceFiles(path));
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts')) out.push(path);
  }
  return out.sort();
}

// The TypeScript spelling of a manifest type.
export function tsSpelling(type) {
  if (type.endsWith('?')) return `${tsSpelling(type.slice(0, -1))} | null`;
  if (type.endsWith('[]')) {
    const inner = tsSpelling(type.slice(0, -2));
    return inner.includes('|') ? `(${inner})[]` : `${inner}[]`;
  }
  return { string: 'string', f64: 'number', i64: 'number', bool: 'boolean', json: 'unknown', null: 'null' }[type] ?? type;
}

function createChecker(files, override) {
  const config = ts.getParsedCommandLineOfConfigFile(join(uiDir, 'tsconfig.json'), {}, {
    ...ts.sys,
    onUnRecoverableConfigFileDiagnostic: () => undefined,
  });
  const program = ts.createProgram(files, { ...(config?.options ?? {}), noEmit: true, ...override });
  return { program, checker: program.getTypeChecker() };
}

// True when the TypeScript type `t` agrees with the manifest type `type`. An
// answer's type says null where the table's may be null (`answer`); an
// argument may give a value where null is allowed, and an object literal for
// a record.
function agrees(checker, t, type, opts) {
  const { answer } = opts;
  if (t.flags & ts.TypeFlags.Any) return true;
  const nullish = ts.TypeFlags.Null | ts.TypeFlags.Undefined | ts.TypeFlags.Void;
  const members = t.isUnion() ? t.types : [t];
  const present = members.filter((m) => !(m.flags & nullish));
  if (type.endsWith('?')) {
    const inner = type.slice(0, -1);
    if (answer && present.length === members.length) return false;
    if (present.length === 0) return true;
    return present.every((m) => agrees(checker, m, inner, opts));
  }
  if (type === 'null') return present.length === 0;
  if (present.length !== members.length) return false;
  if (type === 'json') return true;
  if (type === 'string') return members.every((m) => m.flags & ts.TypeFlags.StringLike);
  if (type === 'f64' || type === 'i64') return members.every((m) => m.flags & ts.TypeFlags.NumberLike);
  if (type === 'bool') return members.every((m) => m.flags & ts.TypeFlags.BooleanLike);
  if (type.endsWith('[]')) {
    if (members.length !== 1 || !(checker.isArrayType(t) || checker.isTupleType(t))) return false;
    const [element] = checker.getTypeArguments(t);
    return element !== undefined && agrees(checker, element, type.slice(0, -2), opts);
  }
  // A record: the interface's type carries the record's name.
  if (members.length !== 1) return false;
  const name = t.aliasSymbol?.getName() ?? t.getSymbol()?.getName();
  if (name === type) return true;
  return !answer && (name === '__object' || name === '__type') && !!(t.flags & ts.TypeFlags.Object);
}


function where(node) {
  const file = node.getSourceFile();
  const { line } = file.getLineAndCharacterOfPosition(node.getStart());
  return `${relative(repoDir, file.fileName)}:${line + 1}`;
}

function describeCommand(command) {
  const keys = command.args.map((a) => `${a.key}: ${tsSpelling(a.type)}`).join(', ');
  return `${command.name}(${keys || 'no keys'}) answers ${tsSpelling(command.result)}`;
}

function registerLine(name, area) {
  return `add(table, "${name}", {...}, body) in src/commands/${area}/register.cpp`;
}

// Every check; returns the list of failures (empty: the two sides agree).
export function checkInterface(manifest, files = sourceFiles(join(uiDir, 'src')), compilerOptions = {}) {
  const commands = new Map(manifest.commands.map((c) => [c.name, c]));
  const events = new Set(manifest.events);
  const { program, checker } = createChecker(files, compilerOptions);
  const failures = [];
  let calls = 0;
  let listened = 0;
  const fail = (node, text) => failures.push(`${where(node)}: ${text}`);

  const checkCall = (call) => {
    calls += 1;
    const [nameNode, argsNode] = call.arguments;
    if (!nameNode || !ts.isStringLiteralLike(nameNode)) {
      fail(call, 'invokeCommand takes the command name as a string literal, so it can be checked');
      return;
    }
    const name = nameNode.text;
    const command = commands.get(name);
    if (!command && notBuilt.has(name)) return;
    if (!command) {
      const area = /\/api\/([a-z_]+)\.ts$/.exec(call.getSourceFile().fileName)?.[1] ?? '<area>';
      fail(call, `\`${name}\` is not a command of the table: use the command's name from \`ledgora-cli --describe\`, ` +
        `or register it: ${registerLine(name, area)}`);
      return;
    }
    const typeArg = call.typeArguments?.[0];
    if (!typeArg) {
      fail(call, `say the answer's type: invokeCommand<${tsSpelling(command.result)}>('${name}', ...)`);
    } else if (!agrees(checker, checker.getTypeFromTypeNode(typeArg), command.result, { answer: true })) {
      fail(call, `\`${name}\` answers ${command.result} (${command.area}): write invokeCommand<${tsSpelling(command.result)}>, ` +
        `not invokeCommand<${typeArg.getText()}>`);
    }
    // The keys are read from the argument's type, so a literal, a spread or
    // a typed object all do; a failure points at the key's own line when
    // it is written in the call.
    const given = new Map();
    if (argsNode) {
      const argsType = checker.getTypeAtLocation(argsNode);
      const props = checker.getPropertiesOfType(argsType);
      if (props.length === 0 && (argsType.getStringIndexType() || argsType.flags & (ts.TypeFlags.Any | ts.TypeFlags.Unknown))) {
        fail(call, `give the arguments of \`${name}\` a type with named keys, so they can be checked`);
        return;
      }
      for (const prop of props) {
        const decl = prop.valueDeclaration ?? prop.declarations?.[0];
        const inCall = decl && decl.getSourceFile() === call.getSourceFile() && decl.pos >= argsNode.pos && decl.end <= argsNode.end;
        given.set(prop.getName(), {
          node: inCall ? decl : call,
          type: checker.getTypeOfSymbolAtLocation(prop, argsNode),
          optional: (prop.flags & ts.SymbolFlags.Optional) !== 0,
        });
      }
    }
    const keys = new Map(command.args.map((a) => [a.key, a]));
    for (const [key, prop] of given) {
      const arg = keys.get(key);
      if (!arg) {
        fail(prop.node, `\`${name}\` has no key \`${key}\`; it takes ${describeCommand(command)}`);
        continue;
      }
      // A key that may be left out is checked for its values when given.
      const parts = (prop.type.isUnion() ? prop.type.types : [prop.type])
        .filter((m) => !(prop.optional && m.flags & ts.TypeFlags.Undefined));
      if (!parts.every((m) => agrees(checker, m, arg.type, { answer: false }))) {
        fail(prop.node, `\`${name}\` takes \`${key}\` as ${tsSpelling(arg.type)}, given ${checker.typeToString(prop.type)}`);
      }
    }
    for (const arg of command.args) {
      if (!arg.type.endsWith('?') && (!given.has(arg.key) || given.get(arg.key).optional)) {
        fail(call, `\`${name}\` needs the key \`${arg.key}\` (${tsSpelling(arg.type)}); it takes ${describeCommand(command)}`);
      }
    }
  };

  const checkEvent = (node) => {
    listened += 1;
    if (!ts.isStringLiteralLike(node)) return;
    if (!events.has(node.text)) {
      fail(node, `"${node.text}" is not an event of the back end: its events are ${[...events].map((e) => `"${e}"`).join(', ')} ` +
        '(src/app/events.h)');
    }
  };

  // The lists first: a call of a command not built yet is not checked.
  const liveSync = { built: null, notBuilt: null };
  let notBuiltList = null;
  const sources = program.getSourceFiles().filter((file) => files.includes(resolve(file.fileName)));
  for (const file of sources) {
    const visit = (node) => {
      if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer) {
        const id = node.name.text;
        const list = ts.isAsExpression(node.initializer) ? node.initializer.expression : node.initializer;
        if (ts.isArrayLiteralExpression(list)) {
          if (id === 'liveSyncBuilt') liveSync.built = list;
          if (id === 'liveSyncNotBuiltYet') liveSync.notBuilt = list;
          if (id === 'commandsNotBuiltYet') notBuiltList = list;
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }
  const notBuilt = new Set((notBuiltList?.elements ?? []).filter(ts.isStringLiteralLike).map((e) => e.text));
  for (const element of notBuiltList?.elements ?? []) {
    const command = ts.isStringLiteralLike(element) ? commands.get(element.text) : undefined;
    if (command) {
      fail(element, `\`${element.text}\` is a command now (src/commands/${command.area}/register.cpp): ` +
        'take it out of commandsNotBuiltYet, so that its calls are checked');
    }
  }

  for (const file of sources) {
    const visit = (node) => {
      if (ts.isCallExpression(node) && ts.isIdentifier(node.expression)) {
        if (node.expression.text === 'invokeCommand') checkCall(node);
        if (node.expression.text === 'listenEvent' && node.arguments[0]) checkEvent(node.arguments[0]);
      }
      if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer) {
        const id = node.name.text;
        if (/_EVENT$/.test(id) && ts.isStringLiteralLike(node.initializer)) checkEvent(node.initializer);
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }

  let liveNames = 0;
  if (!liveSync.built || !liveSync.notBuilt) {
    failures.push('ui/src/bridge/liveSyncCommands.ts: the arrays liveSyncBuilt and liveSyncNotBuiltYet are missing');
  } else {
    for (const element of liveSync.built.elements) {
      liveNames += 1;
      if (!ts.isStringLiteralLike(element)) continue;
      if (!commands.has(element.text)) {
        fail(element, `live-sync write \`${element.text}\` is not a command of the table: use the command's name from ` +
          '`ledgora-cli --describe`, or move it to liveSyncNotBuiltYet');
      }
    }
    for (const element of liveSync.notBuilt.elements) {
      liveNames += 1;
      if (!ts.isStringLiteralLike(element)) continue;
      const command = commands.get(element.text);
      if (command) {
        fail(element, `\`${element.text}\` is a command now (src/commands/${command.area}/register.cpp): ` +
          'move it from liveSyncNotBuiltYet to liveSyncBuilt');
      }
    }
  }
  return { failures, calls, listened, liveNames };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const manifest = readManifest(process.argv.slice(2));
  const { failures, calls, listened, liveNames } = checkInterface(manifest);
  if (failures.length > 0) {
    console.error('The interface and the command table (`ledgora-cli --describe`) disagree:');
    for (const f of failures) console.error(`  ${f}`);
    process.exit(1);
  }
  console.log(`manifest check: ${calls} command calls, ${liveNames} live-sync names and ${listened} events agree ` +
    `with the table's ${manifest.commands.length} commands`);
}
