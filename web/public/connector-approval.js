// The buttons stay inert until the approval flow talks to the desktop.
// The marker tells a window test that the page's own script ran under the policy.
document.documentElement.dataset.approvalReady = "true";
