Object.defineProperty(window.__MORVY_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: {{@window_label}} },
    currentWebview: { label: {{@webview_label}} },
  },
});
