// The weekly monitors the projects dashboard lists; their wording loads with the first list.
import type { DashboardMonitors } from '../../../workspace';

export const dashboardMonitors: DashboardMonitors = {
  list: async (token) => (await import('./dashboard-rows')).dashboardMonitorRows(token),
};
