// A chosen file's bytes a stretch at a time, in one reused store: the whole file never sits
// in memory as bytes.

const STRETCH_BYTES = 1 << 20;

// The engine may collect a stream that only its own pending read refers to, and that read then
// never settles: the streams being read are held here.
const streamsBeingRead = new Set();

// Runs `use` over the file's stretches and gives what it gives; null where the engine cannot
// stream the file. A `use` that gives null ends the reading there.
//
// `read(carried)` gives the next stretch in the store, after the first `carried` bytes,
// which the caller has moved to the front: { store, length, done }.
export async function withStretches(file, use) {
  const stretches = openStretches(file);
  if (!stretches) return null;
  streamsBeingRead.add(stretches.stream);
  try {
    const result = await use(stretches);
    if (result === null) stretches.reader.cancel().catch(() => {});
    return result;
  } finally {
    streamsBeingRead.delete(stretches.stream);
  }
}

// Whether the engine hands a file's bytes straight into the reader's store, as a byte stream.
export function streamsBytes() {
  try {
    new Blob().stream().getReader({ mode: 'byob' }).releaseLock();
    return true;
  } catch {
    return false;
  }
}

// Read straight into the store where the engine streams bytes, otherwise copied from the
// chunks it hands out.
function openStretches(file) {
  try {
    const stream = file.stream();
    return { stream, ...(byteStreamStretches(stream) ?? copiedStretches(stream)) };
  } catch {
    return null;
  }
}

function byteStreamStretches(stream) {
  let reader;
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    return null;
  }
  let store = new Uint8Array(STRETCH_BYTES);
  return {
    reader,
    async read(carried) {
      const { value, done } = await reader.read(new Uint8Array(store.buffer, carried));
      store = new Uint8Array(value.buffer);
      return { store, length: value.length, done };
    },
  };
}

function copiedStretches(stream) {
  const reader = stream.getReader();
  const store = new Uint8Array(STRETCH_BYTES);
  let chunk = new Uint8Array(0);
  let taken = 0;
  return {
    reader,
    async read(carried) {
      if (taken === chunk.length) {
        const { value, done } = await reader.read();
        if (done) return { store, length: 0, done };
        chunk = value;
        taken = 0;
      }
      const length = Math.min(chunk.length - taken, store.length - carried);
      store.set(chunk.subarray(taken, taken + length), carried);
      taken += length;
      return { store, length, done: false };
    },
  };
}
