// Scores the rivals of GB18030 books on a thread of their own, each book's file read here
// while the page decodes it: the page then waits only for the final scores. Posts { ready }
// once loaded. Told { job, file, probeBytes } to start a book, { job, gb18030AtLeast } as the
// page's decoding goes on, { job, cancel } when the page no longer needs the scores; answers
// { job, soFar } with what the first stretches show, then { job, finished }, or { job, failed }
// where the file cannot be read.

import { withStretches } from './file-stretches.js';
import { RivalScores } from './rival-scores.js';
import { scoreAtLeast } from './text-decoding.js';

// Each book's least GB18030 score as the page last said, by job: a rival that cannot beat it
// is dropped. Before the page says, it is the score of a reading without ideographs, which
// the UTF-8 rival of GB18030 bytes falls below within its first few hundred kilobytes. A job
// cancelled or done is no longer here.
const jobs = new Map();

async function scoreFile(job, file, probeBytes) {
  const rivals = new RivalScores(file.size);
  let received = 0;
  let shown = false;
  return withStretches(file, async (stretches) => {
    for (;;) {
      const { store, length, done } = await stretches.read(0);
      if (!jobs.has(job)) return null;
      rivals.feed(store.subarray(0, length), jobs.get(job).gb18030AtLeast);
      received += length;
      if (!shown && (received >= probeBytes || done)) {
        self.postMessage({ job, soFar: rivals.soFar() });
        shown = true;
      }
      if (done) return rivals.finish();
    }
  });
}

async function startJob({ job, file, probeBytes }) {
  jobs.set(job, { gb18030AtLeast: scoreAtLeast(0, file.size) });
  try {
    const finished = await scoreFile(job, file, probeBytes);
    if (jobs.has(job)) self.postMessage(finished ? { job, finished } : { job, failed: true });
  } catch {
    self.postMessage({ job, failed: true });
  } finally {
    jobs.delete(job);
  }
}

self.onmessage = ({ data }) => {
  if (data.file) startJob(data);
  else if (data.cancel) jobs.delete(data.job);
  else if (jobs.has(data.job)) jobs.get(data.job).gb18030AtLeast = data.gb18030AtLeast;
};

self.postMessage({ ready: true });
