'use strict';
// @uploadx/core (its DiskStorage) in the shape of PeerTube's resumable upload API, on 127.0.0.1.
// Upload files are stored as DIR/<upload id>. Options: see server-options.js; the log's "offset" is
// the first byte of a PUT's Content-Range.
//
// How @uploadx/core 6.2 answers (seen with curl; PeerTube adds only the final JSON):
//   POST /api/v1/videos/upload-resumable, Content-Type application/json, body {"name":..,
//     "filename":..,...}, X-Upload-Content-Length: N, X-Upload-Content-Type: video/mp4
//     -> 201 with no body and Location "//127.0.0.1:PORT/api/v1/videos/upload-resumable?upload_id=<id>"
//        (protocol-relative: the scheme would come only from X-Forwarded-Proto). Every POST opens a
//        new session. A POST without "name" or "filename" -> 400 {"detail":..} (PeerTube checks them
//        before @uploadx/core sees the request).
//   PUT <Location> with Content-Range "bytes a-b/N" and the chunk as body
//     -> 308 "Resume Incomplete" with "Range: bytes=0-<last byte stored>" and no body, until the chunk
//        that reaches N, which answers 200 {"video":{"id":N,"shortUUID":"..","uuid":".."}}.
//     The chunk is written at its start a, wherever that is: the server does not compare it with what
//     is stored, and the stored size becomes b+1 (a wrong start leaves a hole or cuts the file short).
//   PUT <Location> with "Content-Range: bytes */N" and no body -> 308 with the Range of what is
//     stored; while nothing is stored that is "Range: bytes=0--1".
//   DELETE <Location> -> 204; the session and its file are gone, and later requests to it answer 404
//     {"error":{"code":"FileNotFound","message":"Not found"}}.
//   GET /videos/watch/<uuid> -> 200 with a small page for an upload that has finished, else 404.

const crypto = require('crypto');
const path = require('path');
const { DiskStorage, Uploadx } = require('@uploadx/core');
const { contentRangeStart, parseOptions, sendJson, serve } = require('./server-options');

const uploadPath = '/api/v1/videos/upload-resumable';
const watchPath = '/videos/watch/';
const maxMetadataBytes = 64 * 1024;

const options = parseOptions(process.argv.slice(2), true);
const uploadx = new Uploadx({
  storage: new DiskStorage({
    directory: options.dir,
    metaStorageConfig: { directory: path.join(options.dir, 'metadata') },
  }),
});

const videos = new Map(); // uuid -> the finished upload's metadata
let nextVideoId = 1;

function finishVideo(req, res) {
  const uuid = crypto.randomUUID();
  const video = { id: nextVideoId++, shortUUID: uuid.replace(/-/g, '').slice(0, 22), uuid };
  videos.set(uuid, req.body.metadata);
  sendJson(res, 200, { video });
}

// Reads the POST's JSON body (bounded) and checks what PeerTube requires before @uploadx/core sees it;
// it takes the parsed body from req.body.
function readMetadata(req, res, next) {
  const chunks = [];
  let size = 0;
  req.on('data', (chunk) => {
    size += chunk.length;
    if (size <= maxMetadataBytes) chunks.push(chunk);
  });
  req.on('end', () => {
    let metadata;
    try {
      metadata = size <= maxMetadataBytes ? JSON.parse(Buffer.concat(chunks).toString('utf8')) : null;
    } catch (error) {
      metadata = null;
    }
    if (!metadata || typeof metadata.name !== 'string' || typeof metadata.filename !== 'string') {
      sendJson(res, 400, { detail: 'The body must be a JSON object with the strings "name" and "filename".' });
      return;
    }
    req.body = metadata;
    next();
  });
}

function watchPage(req, res) {
  const uuid = decodeURIComponent(req.url.slice(watchPath.length).split('?')[0]);
  if (req.method !== 'GET' || !videos.has(uuid)) {
    sendJson(res, 404, { detail: 'No such video.' });
    return;
  }
  const title = videos.get(uuid).name.replace(/[<>&"]/g, (c) => `&#${c.charCodeAt(0)};`);
  const page = `<!DOCTYPE html><html><head><title>${title}</title></head><body></body></html>`;
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(page) });
  res.end(page);
}

function route(req, res) {
  const pathname = req.url.split('?')[0];
  if (pathname === uploadPath) {
    const upload = () => uploadx.upload(req, res, () => finishVideo(req, res));
    if (req.method === 'POST') readMetadata(req, res, upload);
    else upload();
  } else if (pathname.startsWith(watchPath)) {
    watchPage(req, res);
  } else {
    sendJson(res, 404, { detail: 'Not found.' });
  }
}

serve(options, route, contentRangeStart);
