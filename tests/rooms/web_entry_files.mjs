// Fails when a feature's entry file (index.ts) does more than re-export: the build takes those
// files to have no side effects (web/vite.config.ts), so any other statement in one could be
// dropped, and a page's code could be pulled into the first screen.
// Usage: node web_entry_files.mjs <web dir>
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const web = process.argv[2];
const GROUPED = readdirSync(join(web, "extraction_safety_admin"), {
  withFileTypes: true,
}).filter((entry) => entry.isDirectory());
const FEATURES = [
  "library",
  "workspace",
  "get_papers",
  "shell/account",
  ...GROUPED.map((entry) => `extraction_safety_admin/${entry.name}`),
];
const REEXPORT =
  /^export\s+(type\s+)?(\{[^}]*\}|\*(\s+as\s+\w+)?)\s+from\s+'[^']+';$/;
let failed = false;
for (const feature of FEATURES) {
  const file = `${feature}/index.ts`;
  if (!existsSync(join(web, file))) {
    failed = true;
    console.log(`FAIL: ${feature} has no entry file index.ts`);
    continue;
  }
  const text = readFileSync(join(web, file), "utf8")
    .replace(/\/\*[\s\S]*?\*\//g, "")
    .replace(/^\s*\/\/.*$/gm, "");
  const statements = text
    .split(/(?<=;)\s*\n/)
    .map((statement) => statement.trim())
    .filter(Boolean);
  for (const statement of statements.filter(
    (statement) => !REEXPORT.test(statement),
  )) {
    failed = true;
    console.log(
      `FAIL: ${file} does more than re-export: ${statement.split("\n")[0]}`,
    );
  }
}
process.exit(failed ? 1 : 0);
