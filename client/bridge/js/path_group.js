Object.defineProperty(window.__MORVY_INTERNALS__.plugins, 'path', {
  value: { sep: {{@separator}}, delimiter: {{@delimiter}} },
});
