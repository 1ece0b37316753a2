// The one door to the desktop host. In a plain browser there is no bridge, and every page
// operation that would call the host tests for it first and takes its own no-host path.

export const NO_HOST_MESSAGE = '当前页面没有运行在桌面窗口中';

function bridge() {
  return globalThis.hostBridge;
}

// The host counts as present when the bridge offers command calls.
export function hasHost() {
  return typeof bridge()?.invoke === 'function';
}

export function hasEventListening() {
  return typeof bridge()?.event?.listen === 'function';
}

// Throws at once without the host, so no promise exists; with it, the bridge's promise as it
// is: the answer's JSON value, or a rejection with the host's error text.
export function hostInvoke(command, args = {}) {
  if (!hasHost()) throw new Error(NO_HOST_MESSAGE);
  return bridge().invoke(command, args);
}

// The text to show for a failed call: a host error arrives as its plain text, anything else
// thrown (the page's own checks, a failed fetch) is shown by its message.
export function errorText(reason) {
  return typeof reason === 'string' ? reason : reason?.message || String(reason);
}

export function listenToHostEvent(name, handler) {
  return bridge().event.listen(name, handler);
}

// The window the page lives in, or null when the bridge offers none.
export function currentHostWindow() {
  return bridge()?.window?.getCurrent?.() ?? null;
}
