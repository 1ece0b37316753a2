// A model service on 127.0.0.1 for the browser and desktop tests: it records every request
// and answers as the test says, with the CORS headers a page on another origin needs.

import { createServer } from 'node:http';

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'POST',
  'Access-Control-Allow-Headers': 'content-type, authorization',
};

export const localReply = (answers) => ({ status: 200, body: JSON.stringify({ model: 'm', response: JSON.stringify(answers), done: true }) });

export const chatReply = (answers) => ({
  status: 200,
  body: JSON.stringify({ choices: [{ index: 0, message: { role: 'assistant', content: JSON.stringify(answers) } }] }),
});

// `reply` is { status, body } or the string 'never' for a service that takes the request
// and does not answer.
export async function startFakeAiService() {
  const requests = [];
  let reply = { status: 200, body: '{}' };
  const server = createServer((request, response) => {
    if (request.method === 'OPTIONS') {
      response.writeHead(204, CORS_HEADERS).end();
      return;
    }
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      requests.push({ method: request.method, url: request.url, headers: request.headers, body });
      if (reply === 'never') return;
      response.writeHead(reply.status, { ...CORS_HEADERS, 'Content-Type': 'application/json; charset=utf-8' }).end(reply.body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    answer(next) {
      reply = next;
    },
    async close() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A loopback port that nothing listens on.
export async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}
