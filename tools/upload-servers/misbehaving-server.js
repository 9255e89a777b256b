'use strict';
// One server whose routes each break an upload protocol in one way, for tests of a client's error
// handling. Plain Node, no packages; nothing is stored (request bodies are read and dropped).
// Options: see server-options.js (--dir is accepted and not used).
//
// tus 1.0, each under its own prefix: POST <prefix> with Upload-Length -> 201 with Location
// <prefix><id> on this server; HEAD <prefix><id> -> the Upload-Offset last answered and Upload-Length.
//   /tus/stuck/        PATCH -> 204 with the Upload-Offset unchanged (the bytes are not stored)
//   /tus/backwards/    the first PATCH -> 204 with the offset it reached; every later PATCH -> 204
//                      with half of the request's Upload-Offset
//   /tus/past-end/     PATCH -> 204 with Upload-Offset one past the Upload-Length
//   /tus/other-host/   POST -> 201 with a Location on another host, http://127.0.0.2:PORT/...
//                      (where nothing listens)
//   /tus/downgrade/    POST -> 201 with a Location on this host and port but plain http://, also when
//                      this server serves HTTPS (--tls-cert)
// Google-style resumable upload:
//   /resumable/every-chunk-ok   POST -> 200 with Location <this server>/resumable/session/<id>;
//                      every PUT to the session, the first chunk included, -> 200 with a finished
//                      video's JSON {"video":{...}}, though nothing is stored
// JSON answers:
//   /json/huge         200, a JSON document of about 100 MiB without Content-Length, written as the client
//                      reads it (never held whole by the server)
//   /json/deep         200, a JSON array 10,000 levels deep
//   /status/<code>     the status <code> (200-599) with {"detail":"Answered with status <code>."}
// Anything else -> 404 {"detail":..}. The log's "offset" is a request's Upload-Offset header, else
// the first byte of its Content-Range.

const { contentRangeStart, parseOptions, sendJson, serve, uploadOffset } = require('./server-options');

const hugeJsonBytes = 100 * 1024 * 1024;
const deepJsonLevels = 10000;

const options = parseOptions(process.argv.slice(2), false);
const uploads = new Map(); // tus upload id -> { length, offset }
let nextUploadId = 1;

// Reads the request body to its end, dropping it, then calls `done`.
function drainBody(req, done) {
  req.on('data', () => {});
  req.on('end', done);
}

function tusHeaders(upload) {
  return { 'Tus-Resumable': '1.0.0', 'Upload-Offset': upload.offset, 'Upload-Length': upload.length };
}

// The offset that a route answers a PATCH with, from the request's offset and its body's size.
const patchAnswers = {
  stuck: (upload, offset) => offset,
  backwards: (upload, offset, bytes) => (offset === 0 ? bytes : Math.floor(offset / 2)),
  'past-end': (upload) => upload.length + 1,
};
const tusKinds = new Set([...Object.keys(patchAnswers), 'other-host', 'downgrade']);

function tusRoute(kind, req, res) {
  const prefix = `/tus/${kind}/`;
  if (req.method === 'POST' && req.url === prefix) {
    const length = Number(req.headers['upload-length']);
    if (!Number.isSafeInteger(length) || length < 0) {
      sendJson(res, 400, { detail: 'Upload-Length must be a whole number of bytes.' });
      return;
    }
    const id = String(nextUploadId++);
    uploads.set(`${kind}/${id}`, { length, offset: 0 });
    const host = kind === 'other-host' ? `127.0.0.2:${req.socket.localPort}` : req.headers.host;
    const scheme = req.socket.encrypted && kind !== 'downgrade' ? 'https' : 'http';
    res.writeHead(201, { 'Tus-Resumable': '1.0.0', Location: `${scheme}://${host}${prefix}${id}`, 'Content-Length': 0 });
    res.end();
    return;
  }
  const upload = uploads.get(`${kind}/${req.url.slice(prefix.length)}`);
  if (!upload) {
    sendJson(res, 404, { detail: 'No such upload.' });
  } else if (req.method === 'HEAD') {
    res.writeHead(200, { ...tusHeaders(upload), 'Cache-Control': 'no-store' });
    res.end();
  } else if (req.method === 'PATCH' && patchAnswers[kind]) {
    let bytes = 0;
    req.on('data', (chunk) => {
      bytes += chunk.length;
    });
    req.on('end', () => {
      upload.offset = patchAnswers[kind](upload, Number(req.headers['upload-offset']), bytes);
      res.writeHead(204, tusHeaders(upload));
      res.end();
    });
  } else {
    sendJson(res, 405, { detail: 'This upload takes HEAD and PATCH.' });
  }
}

function everyChunkOkRoute(req, res) {
  drainBody(req, () => {
    if (req.method === 'POST' && req.url === '/resumable/every-chunk-ok') {
      const scheme = req.socket.encrypted ? 'https' : 'http';
      const location = `${scheme}://${req.headers.host}/resumable/session/${nextUploadId++}`;
      res.writeHead(200, { Location: location, 'Content-Length': 0 });
      res.end();
    } else if (req.method === 'PUT' && req.url.startsWith('/resumable/session/')) {
      sendJson(res, 200, { video: { id: 1, shortUUID: 'notStoredAtAll', uuid: '00000000-0000-4000-8000-000000000000' } });
    } else {
      sendJson(res, 405, { detail: 'POST opens a session, PUT sends a chunk.' });
    }
  });
}

// Writes the document piece by piece, each piece only when the client has taken the last.
function hugeJson(req, res) {
  const piece = `"${'x'.repeat(64 * 1024 - 3)}",`;
  const head = '{"items":[';
  const tail = '"end"]}';
  let left = Math.floor((hugeJsonBytes - head.length - tail.length) / piece.length);
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.write(head);
  const writeMore = () => {
    while (left > 0) {
      left -= 1;
      if (!res.write(piece)) {
        res.once('drain', writeMore);
        return;
      }
    }
    res.end(tail);
  };
  res.on('close', () => {
    left = 0;
  });
  writeMore();
}

function deepJson(req, res) {
  const body = '['.repeat(deepJsonLevels) + ']'.repeat(deepJsonLevels);
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
  res.end(body);
}

function statusRoute(req, res) {
  const code = Number(req.url.slice('/status/'.length));
  if (!Number.isInteger(code) || code < 200 || code > 599) {
    sendJson(res, 400, { detail: 'The status must be a number from 200 to 599.' });
    return;
  }
  sendJson(res, code, { detail: `Answered with status ${code}.` });
}

function route(req, res) {
  const tus = /^\/tus\/([a-z-]+)\//.exec(req.url);
  if (tus && tusKinds.has(tus[1])) {
    tusRoute(tus[1], req, res);
  } else if (req.url === '/resumable/every-chunk-ok' || req.url.startsWith('/resumable/session/')) {
    everyChunkOkRoute(req, res);
  } else if (req.url === '/json/huge') {
    hugeJson(req, res);
  } else if (req.url === '/json/deep') {
    deepJson(req, res);
  } else if (req.url.startsWith('/status/')) {
    statusRoute(req, res);
  } else {
    drainBody(req, () => sendJson(res, 404, { detail: 'Not found.' }));
  }
}

serve(options, route, (req) => uploadOffset(req) ?? contentRangeStart(req));
