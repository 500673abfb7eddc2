// Sends a call over the invoke endpoint, or as a posted message once the endpoint has failed in
// this document. The invoke key lives only in this closure: everything that sees it is taken
// here, before any script of the page runs, and the key never enters a function the page could
// have replaced (the serializer's JSON writer included).
(function (JSON) {
  const osName = {{@os_name}};
  const fetchChannelDataCommand = {{@channel_fetch_command}};
  const invokeKey = {{@invoke_key}};
  const serialize = {{@serializer}};
  const method = (fn) => Function.prototype.call.bind(fn);
  const getter = (prototype, name) => method(Object.getOwnPropertyDescriptor(prototype, name).get);
  const sendRequest = fetch.bind(globalThis);
  const NativeHeaders = Headers;
  const forEachHeader = method(Headers.prototype.forEach);
  const getHeader = method(Headers.prototype.get);
  const responseHeaders = getter(Response.prototype, 'headers');
  const readJson = method(Response.prototype.json);
  const readText = method(Response.prototype.text);
  const readBytes = method(Response.prototype.arrayBuffer);
  const then = method(Promise.prototype.then);
  const splitText = method(String.prototype.split);
  const sliceText = method(String.prototype.slice);
  const postToHost = window.ipc.postMessage;
  // Windows web views serve the endpoint for every call; elsewhere only channel data is fetched
  // over it.
  const endpointFirst = osName === 'windows';
  let customProtocolIpcFailed = false;

  function readResponse(response, callback, error) {
    const headers = responseHeaders(response);
    const id = getHeader(headers, 'Morvy-Response') === 'ok' ? callback : error;
    const contentType = splitText(getHeader(headers, 'Content-Type') || '', ',')[0];
    let body;
    if (contentType === 'application/json') {
      body = readJson(response);
    } else if (contentType === 'text/plain') {
      body = readText(response);
    } else {
      body = readBytes(response);
    }
    return then(body, (value) => ({ id, value }));
  }

  function sendOverEndpoint(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = serialize(payload);
    // The headers travel as a record without a prototype: fetch reads such a record's own
    // members and calls nothing on the way (no iterator, no setter), where a Headers object
    // would be read through its iterator, which the page can replace. The page's own headers
    // are read before the key is added, with names in lower case so that ours replace theirs.
    const headers = { __proto__: null };
    forEachHeader(new NativeHeaders((options && options.headers) || {}), (value, name) => {
      headers[name] = value;
    });
    headers['content-type'] = contentType;
    headers['morvy-callback'] = `${callback}`;
    headers['morvy-error'] = `${error}`;
    headers['morvy-invoke-key'] = invokeKey;
    // Without a prototype, no getter of the page's can be asked for a member it lacks.
    const init = { __proto__: null, method: 'POST', body: data, headers };
    const response = sendRequest(window.__MORVY_INTERNALS__.convertFileSrc(cmd, 'ipc'), init);
    // The callback runs outside the failure branch: a failing callback must not send the call
    // a second time.
    then(
      then(response, (answer) => readResponse(answer, callback, error)),
      ({ id, value }) => window.__MORVY_INTERNALS__.runCallback(id, value),
      (reason) => {
        console.warn(
          'IPC custom protocol failed, Morvy will now use the postMessage interface instead',
          reason,
        );
        customProtocolIpcFailed = true;
        // A resend that cannot be sent fails the call, which leaves neither callback behind.
        try {
          sendAsMessage(message);
        } catch (failure) {
          window.__MORVY_INTERNALS__.runCallback(error, failure);
        }
      },
    );
  }

  function sendAsMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const { data } = serialize({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: true },
      payload,
    });
    // The key, which needs no escape, is added to the written object as text.
    postToHost(sliceText(data, 0, -1) + ',"__MORVY_INVOKE_KEY__":"' + invokeKey + '"}');
  }

  function postMessage(message) {
    if (!customProtocolIpcFailed && (endpointFirst || message.cmd === fetchChannelDataCommand)) {
      sendOverEndpoint(message);
    } else {
      sendAsMessage(message);
    }
  }

  Object.defineProperty(window.__MORVY_INTERNALS__, 'postMessage', { value: postMessage });
})(Object.freeze({ parse: JSON.parse, stringify: JSON.stringify }));
