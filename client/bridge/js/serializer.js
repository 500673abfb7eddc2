(value) => {
  // Bytes and arrays travel as they are; everything else as JSON.
  if (value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value)) {
    return { contentType: 'application/octet-stream', data: value };
  }
  const data = JSON.stringify(value, (_key, item) => {
    if (item instanceof Map) return Object.fromEntries(item.entries());
    if (item instanceof Uint8Array) return Array.from(item);
    if (item instanceof ArrayBuffer) return Array.from(new Uint8Array(item));
    if (typeof item === 'object' && item !== null && '__MORVY_TO_IPC_KEY__' in item) {
      return item['__MORVY_TO_IPC_KEY__']();
    }
    return item;
  });
  return { contentType: 'application/json', data };
}
