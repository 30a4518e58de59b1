// Drug-safety checks and weekly monitors: what other rooms may use of them (the views they plug
// into the workspace); they import this file only.
export { dashboardMonitors } from './monitors/dashboard';
export { monitorsView } from './monitors/plugins';
export { pvResultsView, pvTaskView } from './plugins';
