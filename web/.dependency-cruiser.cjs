// The web application's layers: the kit at the bottom, the features above it, the app on top.
// Features meet only at each other's entry file (index.ts).
const FEATURES = '(library|workspace|get_papers|shell/account|extraction_safety_admin/[^/]+|connector_approval)';
const TESTS = '\\.test\\.tsx?$|^tests/|/test-[^/]+\\.tsx?$';

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'Files that import each other in a loop.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'kit-imports-no-feature',
      severity: 'error',
      comment: 'The kit is what every feature uses; it imports no feature and not the app.',
      from: { path: '^shell/kit/' },
      to: { path: `^(${FEATURES}|shell/app)/` },
    },
    {
      name: 'feature-imports-no-app',
      severity: 'error',
      comment: 'The app assembles the features; a feature never imports it.',
      from: { path: `^${FEATURES}/`, pathNot: TESTS },
      to: { path: '^shell/app/' },
    },
    {
      name: 'app-meets-features-at-entries',
      severity: 'error',
      comment: "The app takes a feature's routes, plug-ins and parts from that feature's index.ts only.",
      from: { path: '^shell/app/', pathNot: TESTS },
      to: { path: `^${FEATURES}/`, pathNot: `^${FEATURES}/index\\.ts$` },
    },
    {
      name: 'features-meet-at-entries',
      severity: 'error',
      comment: "A feature uses another only through that feature's index.ts.",
      from: { path: `^${FEATURES}/`, pathNot: TESTS },
      to: { path: `^${FEATURES}/`, pathNot: [`^$1/`, `^${FEATURES}/index\\.ts$`] },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(node_modules|dist)/' },
    tsConfig: { fileName: 'tsconfig.app.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.css'] },
  },
};
