(function () {
  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.__MORVY_INTERNALS__, '__MORVY_PATTERN__', {
    value: deepFreeze({{@pattern}}),
  });
})();
