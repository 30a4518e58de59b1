// The counts of the seeded screening projects, shared by the job list and the papers.
export const RESULTS_COUNTS = Object.freeze({ total: 120, included: 34, excluded: 86 });
