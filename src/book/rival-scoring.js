// The rivals of a GB18030 book read as it arrives, scored on a worker of their own that reads
// the file itself, or on the page's thread while no worker is ready. Both give the same final
// scores, and both drop a rival as soon as it can no longer win.

import { streamsBytes } from './file-stretches.js';
import { RivalScores } from './rival-scores.js';

// One worker, started while the page is idle and kept for every book: a worker started with
// the import takes longer to load than the scoring takes. Where the engine has no byte
// streams, as WebKitGTK, the worker's own reading of the file, copied chunk by chunk, costs
// more than the scoring it saves, and no worker is started.
let worker = null;
let workerReady = false;
let workerLoading = Promise.resolve(false);
let jobCount = 0;

// Resolves to whether the worker is ready.
export function prepareRivalScoring() {
  if (!worker && typeof Worker === 'function' && streamsBytes()) workerLoading = startWorker();
  return workerLoading;
}

function startWorker() {
  try {
    worker = new Worker(new URL('./rival-scoring-worker.js', import.meta.url), { type: 'module' });
  } catch {
    return Promise.resolve(false);
  }
  return new Promise((resolve) => {
    worker.addEventListener('message', ({ data }) => {
      if (!data.ready) return;
      workerReady = true;
      resolve(true);
    });
    // A worker that cannot load now will not later; one that fails later fails its books,
    // which are then read whole. The next books are scored on the page.
    worker.addEventListener('error', () => {
      worker.terminate();
      workerReady = false;
      resolve(false);
    });
  });
}

// `soFar()` is what the first `probeBytes` showed, or null while that is not known yet;
// `finish()` resolves to the final scores once every byte is fed, or null where they could
// not be had.
export function startRivalScoring(file, probeBytes, { inWorker = true } = {}) {
  if (inWorker && workerReady && file instanceof Blob) return new WorkerRivals(file, probeBytes);
  return new InThreadRivals(file.size);
}

class InThreadRivals {
  constructor(byteCount) {
    this.scores = new RivalScores(byteCount);
  }

  feed(bytes, gb18030AtLeast) {
    this.scores.feed(bytes, gb18030AtLeast);
  }

  soFar() {
    return this.scores.soFar();
  }

  async finish() {
    return this.scores.finish();
  }

  stop() {}
}

class WorkerRivals {
  constructor(file, probeBytes) {
    this.job = ++jobCount;
    this.early = null;
    this.finished = new Promise((resolve) => {
      this.onMessage = ({ data }) => {
        if (data.job !== this.job) return;
        if (data.soFar) this.early = data.soFar;
        else resolve(data.finished ?? null);
      };
      this.onError = () => resolve(null);
    });
    worker.addEventListener('message', this.onMessage);
    worker.addEventListener('error', this.onError);
    worker.postMessage({ job: this.job, file, probeBytes });
  }

  // the worker reads the bytes for itself
  feed(bytes, gb18030AtLeast) {
    worker.postMessage({ job: this.job, gb18030AtLeast });
  }

  soFar() {
    return this.early;
  }

  finish() {
    return this.finished;
  }

  stop() {
    worker.postMessage({ job: this.job, cancel: true });
    worker.removeEventListener('message', this.onMessage);
    worker.removeEventListener('error', this.onError);
  }
}
