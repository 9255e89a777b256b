'use strict';
// What the test servers share: their command line, the bearer token check, the request log,
// the ready line and the end on SIGTERM. Plain Node (18 and later), no packages.
//
//   --port P     port on 127.0.0.1; 0 (the default) takes any free port
//   --dir DIR    storage folder: uploaded files directly in DIR, bookkeeping in DIR/metadata
//   --token T    every request must carry "Authorization: Bearer T", else 401 with
//                {"error":"invalid_token","error_description":"..."}
//   --tls-cert FILE --tls-key FILE   serve HTTPS with this certificate and key (PEM)
//   --log FILE   appends one JSON line per request:
//                {"method":..,"offset":..,"bytes":..,"status":..,"url":..}
//                "offset" is what the server's protocol names the chunk's start (or null), "bytes" the
//                request body bytes received, "url" comes last so that a reader may stop before it.
//
// When it listens, a server prints exactly one line "listening on http://127.0.0.1:PORT" (https with a
// certificate).

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

function usage(message) {
  process.stderr.write(`${message}\nusage: node ${path.basename(process.argv[1])} ` +
    '[--port P] [--dir DIR] [--token T] [--log FILE] [--tls-cert FILE --tls-key FILE]\n');
  process.exit(2);
}

// `ownOptions` adds a server's own options, each with its default value.
function parseOptions(argv, needsDir, ownOptions = {}) {
  const options = { port: 0, dir: null, token: null, log: null, 'tls-cert': null, 'tls-key': null, ...ownOptions };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    const value = argv[i + 1];
    if (!(name in options) || !argv[i].startsWith('--')) usage(`unknown option ${argv[i]}`);
    if (value === undefined) usage(`${argv[i]} needs a value`);
    options[name] = value;
  }
  options.port = Number(options.port);
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    usage('--port needs a number from 0 to 65535');
  }
  if ((options['tls-cert'] === null) !== (options['tls-key'] === null)) {
    usage('--tls-cert and --tls-key go together');
  }
  if (needsDir) {
    if (!options.dir) usage('--dir is required');
    options.dir = path.resolve(options.dir);
    fs.mkdirSync(path.join(options.dir, 'metadata'), { recursive: true });
  }
  return options;
}

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function authorized(req, token) {
  return token === null || req.headers.authorization === `Bearer ${token}`;
}

// Counts the body bytes as the HTTP parser hands them to the request, without reading the request
// itself, so the package that serves it still gets every byte.
function countBodyBytes(req) {
  const counter = { bytes: 0 };
  const push = req.push;
  req.push = function countingPush(chunk, encoding) {
    if (chunk) counter.bytes += chunk.length;
    return push.call(this, chunk, encoding);
  };
  return counter;
}

// Writes the request's log line when its answer is about to end, so the line is on disk before the
// client has the answer; a request whose connection breaks first is logged when it closes.
function logRequest(logFile, req, res, offsetOf) {
  const counter = countBodyBytes(req);
  let logged = false;
  const write = () => {
    if (logged) return;
    logged = true;
    const entry = {
      method: req.method,
      offset: offsetOf(req),
      bytes: counter.bytes,
      status: res.statusCode,
      url: req.url,
    };
    fs.appendFileSync(logFile, `${JSON.stringify(entry)}\n`);
  };
  const end = res.end;
  res.end = function loggingEnd(...args) {
    write();
    return end.apply(this, args);
  };
  res.on('close', write);
}

// The log's "offset" of a tus request: its Upload-Offset header.
function uploadOffset(req) {
  const value = req.headers['upload-offset'];
  return value === undefined ? null : Number(value);
}

// The log's "offset" of a resumable PUT: the first byte of its Content-Range ("bytes 0-..." -> 0;
// "bytes */total" and none -> null).
function contentRangeStart(req) {
  const match = /^bytes (\d+)-/.exec(req.headers['content-range'] || '');
  return req.method === 'PUT' && match ? Number(match[1]) : null;
}

// Starts the server: the token check and the log around `handle(req, res)`, then the ready line.
// `offsetOf(req)` gives the log's "offset" of a request.
function serve(options, handle, offsetOf) {
  const secure = options['tls-cert'] !== null;
  const handleChecked = (req, res) => {
    if (options.log) logRequest(options.log, req, res, offsetOf);
    if (!authorized(req, options.token)) {
      sendJson(res, 401, {
        error: 'invalid_token',
        error_description: 'The request needs the header "Authorization: Bearer <token>" with this server\'s token.',
      });
      return;
    }
    handle(req, res);
  };
  const server = secure
    ? https.createServer({ cert: fs.readFileSync(options['tls-cert']), key: fs.readFileSync(options['tls-key']) },
      handleChecked)
    : http.createServer(handleChecked);
  process.on('SIGTERM', () => process.exit(0));
  server.listen(options.port, '127.0.0.1', () => {
    process.stdout.write(`listening on ${secure ? 'https' : 'http'}://127.0.0.1:${server.address().port}\n`);
  });
  return server;
}

module.exports = { contentRangeStart, parseOptions, sendJson, serve, uploadOffset };
