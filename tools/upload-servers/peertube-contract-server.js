'use strict';
// A contract server of PeerTube's REST API, written from PeerTube's published API reference
// (support/doc/api/openapi.yaml of PeerTube 7.0) for the routes that Quillora's PeerTube entry uses.
// It is not PeerTube, which does not run here; its resumable uploads go through @uploadx/core, the
// library PeerTube's own server uses, mounted as uploadx-server.js mounts it.
//
// Options: see server-options.js (--token is not used: this server hands out its own tokens), and
//   --user NAME          the one account's user name (default "alice")
//   --password PW        its password (default "correct horse")
//   --video-quota BYTES  its video quota in bytes; -1 (the default) is none
// The account owns the channels NAME_channel (id 1) and NAME_films (id 2); the channel
// someone_elses_channel (id 3) belongs to another account.
//
// Routes (prefix /api/v1), as the reference describes them:
//   GET  /oauth-clients/local   -> {client_id, client_secret}
//   POST /users/token           form client_id, client_secret, grant_type=password, username, password
//                               -> 200 {token_type, access_token, refresh_token, expires_in, ...};
//                               400 code invalid_client or invalid_grant
//   GET  /video-channels/{handle} -> the channel; 404 when there is none
//   POST /videos/upload         multipart: videofile, name, channelId, description, tags (repeated
//                               "tags" or "tags[]"), category, licence, language, privacy,
//                               commentsPolicy, nsfw -> 200 {"video":{id, uuid, shortUUID}}
//   POST /videos/upload-resumable   JSON body with the same metadata and "filename", headers
//                               X-Upload-Content-Length and X-Upload-Content-Type -> 201 with Location;
//                               PUT chunks -> 308, the last one 200 with the video; DELETE -> 204
//   GET  /videos/{id|uuid|shortUUID} -> the video's details (a private one only with its owner's token)
// The uploads want "Authorization: Bearer <access token>"; without a valid one they answer 401 with
// code invalid_token. Errors are RFC 7807 problem JSON: type, title,
// status, detail, and code where the reference names one. A refused parameter answers 400 "Incorrect
// request parameters: <name>" with "invalid-params", as the reference's example shows.
//
// Test only, not part of PeerTube's API: POST /test-only/revoke-tokens makes every access token handed
// out so far invalid, as an expired or revoked token is (204).
//
// Stored: a multipart upload's file as DIR/<uuid><extension>, a resumable upload's file as uploadx keeps
// it (DIR/<upload id>). The log's "offset" is the first byte of a PUT's Content-Range.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { Readable } = require('stream');
const { DiskStorage, Uploadx } = require('@uploadx/core');
const { contentRangeStart, parseOptions, sendJson, serve } = require('./server-options');

const api = '/api/v1';
const resumablePath = `${api}/videos/upload-resumable`;
const maxJsonBytes = 64 * 1024;
const docs = 'https://docs.joinpeertube.org/api-rest-reference.html';

// The reference's limits (VideoUploadRequestCommon, VideoDetails); descriptions as its VideoBlacklist
// has them (its VideoDetails still says 1000 at most).
const nameLength = { min: 3, max: 120 };
const descriptionLength = { min: 3, max: 10000 };
const maxTags = 5;
const tagLength = { min: 2, max: 30 };
const privacies = new Map([[1, 'Public'], [2, 'Unlisted'], [3, 'Private'], [4, 'Internal'], [5, 'Password protected']]);
const commentsPolicies = new Map([[1, 'Enabled'], [2, 'Disabled'], [3, 'Requires approval']]);
// The video types of the reference's upload encoding.
const videoTypes = new Set(['video/mp4', 'video/webm', 'video/ogg', 'video/avi', 'video/quicktime', 'video/x-msvideo',
  'video/x-flv', 'video/x-matroska', 'application/octet-stream']);

const options = parseOptions(process.argv.slice(2), true,
  { user: 'alice', password: 'correct horse', 'video-quota': '-1' });
const videoQuota = Number(options['video-quota']);
if (!Number.isSafeInteger(videoQuota)) {
  process.stderr.write('--video-quota needs a whole number of bytes, or -1 for none\n');
  process.exit(2);
}

const client = { client_id: randomToken(32), client_secret: randomToken(32) };
const user = { id: 1, username: options.user };
const channels = [
  { id: 1, name: `${options.user}_channel`, displayName: `Main channel of ${options.user}`, ownerId: user.id },
  { id: 2, name: `${options.user}_films`, displayName: `Films of ${options.user}`, ownerId: user.id },
  { id: 3, name: 'someone_elses_channel', displayName: 'Someone else', ownerId: 2 },
];
const tokens = new Set();
const videos = []; // VideoDetails of every finished upload, with its file's size
let nextVideoId = 1;

const uploadx = new Uploadx({
  storage: new DiskStorage({
    directory: options.dir,
    metaStorageConfig: { directory: path.join(options.dir, 'metadata') },
  }),
});

function randomToken(length) {
  return crypto.randomBytes(length).toString('hex').slice(0, length);
}

const titles = { 400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 413: 'Payload Too Large',
  415: 'Unsupported Media Type' };

// An RFC 7807 problem answer.
function fail(res, status, detail, extra = {}) {
  const body = JSON.stringify({ type: 'about:blank', title: titles[status], status, detail, docs, ...extra });
  res.writeHead(status, {
    'Content-Type': 'application/problem+json; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
  });
  res.end(body);
}

function failParameter(res, name, value, location = 'body') {
  fail(res, 400, `Incorrect request parameters: ${name}`,
    { 'invalid-params': { [name]: { location, msg: 'Invalid value', param: name, value } } });
}

// The user that the request's bearer token belongs to, or null.
function authenticatedUser(req) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization || '');
  return match && tokens.has(match[1]) ? user : null;
}

function failUnauthenticated(res) {
  fail(res, 401, 'Token is invalid.', { code: 'invalid_token' });
}

// Reads a body of at most `limit` bytes as text; null when it is longer.
function readText(req, limit, done) {
  const chunks = [];
  let size = 0;
  req.on('data', (chunk) => {
    size += chunk.length;
    if (size <= limit) chunks.push(chunk);
  });
  req.on('end', () => done(size <= limit ? Buffer.concat(chunks).toString('utf8') : null));
}

function channelJson(channel) {
  return { id: channel.id, name: channel.name, displayName: channel.displayName, host: '127.0.0.1', isLocal: true,
    ownerAccount: { id: channel.ownerId, name: channel.ownerId === user.id ? user.username : 'someone_else' } };
}

function oauthClient(req, res) {
  sendJson(res, 200, client);
}

function token(req, res) {
  readText(req, maxJsonBytes, (text) => {
    const form = new URLSearchParams(text || '');
    if (form.get('client_id') !== client.client_id || form.get('client_secret') !== client.client_secret) {
      fail(res, 400, 'Invalid client: client is invalid', { code: 'invalid_client' });
    } else if (form.get('grant_type') !== 'password') {
      fail(res, 400, 'Unsupported grant type: `grant_type` is invalid', { code: 'unsupported_grant_type' });
    } else if (form.get('username') !== user.username || form.get('password') !== options.password) {
      fail(res, 400, 'Invalid grant: user credentials are invalid', { code: 'invalid_grant' });
    } else {
      const accessToken = randomToken(40);
      tokens.add(accessToken);
      sendJson(res, 200, { token_type: 'Bearer', access_token: accessToken, refresh_token: randomToken(40),
        expires_in: 86400, refresh_token_expires_in: 1209600 });
    }
  });
}

function videoChannel(req, res, handle) {
  const channel = channels.find((candidate) => candidate.name === handle);
  if (!channel) {
    fail(res, 404, 'Video channel not found');
  } else {
    sendJson(res, 200, channelJson(channel));
  }
}

// A whole number from a JSON number or a form's text; NaN for anything else.
function wholeNumber(value) {
  if (typeof value === 'number') return Number.isInteger(value) ? value : NaN;
  return typeof value === 'string' && /^[0-9]+$/.test(value) ? Number(value) : NaN;
}

function booleanValue(value) {
  if (value === true || value === 'true') return true;
  if (value === false || value === 'false') return false;
  return null;
}

function lengthWithin(text, limits) {
  return typeof text === 'string' && [...text].length >= limits.min && [...text].length <= limits.max;
}

// The video's metadata as the reference's VideoUploadRequestCommon describes it, checked; answers the
// refusal and returns null when a value is refused.
function checkedMetadata(res, body) {
  const refuse = (name) => {
    failParameter(res, name, body[name]);
    return null;
  };
  if (!lengthWithin(body.name, nameLength)) return refuse('name');
  const channelId = wholeNumber(body.channelId);
  if (!(channelId >= 1)) return refuse('channelId');
  if (body.description !== undefined && !lengthWithin(body.description, descriptionLength)) {
    return refuse('description');
  }
  const tags = body.tags === undefined ? [] : body.tags;
  if (!Array.isArray(tags) || tags.length > maxTags || new Set(tags).size !== tags.length ||
      !tags.every((tag) => lengthWithin(tag, tagLength))) {
    return refuse('tags');
  }
  const numbers = {};
  for (const name of ['category', 'licence', 'privacy', 'commentsPolicy']) {
    numbers[name] = body[name] === undefined ? null : wholeNumber(body[name]);
    if (Number.isNaN(numbers[name])) return refuse(name);
  }
  if (numbers.privacy !== null && !privacies.has(numbers.privacy)) return refuse('privacy');
  if (numbers.commentsPolicy !== null && !commentsPolicies.has(numbers.commentsPolicy)) return refuse('commentsPolicy');
  if (body.language !== undefined && (typeof body.language !== 'string' || !/^[a-z]{2,3}$/.test(body.language))) {
    return refuse('language');
  }
  const nsfw = body.nsfw === undefined ? false : booleanValue(body.nsfw);
  if (nsfw === null) return refuse('nsfw');
  const channel = channels.find((candidate) => candidate.id === channelId);
  if (!channel || channel.ownerId !== user.id) {
    fail(res, 400, 'Unknown video "video channel" for this account.');
    return null;
  }
  return { name: body.name, channel, description: body.description ?? null, tags, language: body.language ?? null,
    nsfw, category: numbers.category, licence: numbers.licence, privacy: numbers.privacy ?? 1,
    commentsPolicy: numbers.commentsPolicy ?? 1 };
}

function checkVideoType(res, type) {
  if (videoTypes.has(type)) return true;
  const types = [...videoTypes].join(', ');
  fail(res, 415, `This file type is not supported: ${type}. Send one of the video types: ${types}.`);
  return false;
}

function checkQuota(res, size) {
  const used = videos.reduce((total, video) => total + video.size, 0);
  if (videoQuota < 0 || used + size <= videoQuota) return true;
  fail(res, 413, 'The user video quota is exceeded with this video.', { code: 'quota_reached' });
  return false;
}

// Keeps the finished video; returns it as the reference's VideoUploadResponse names it.
function storeVideo(metadata, size) {
  const uuid = crypto.randomUUID();
  const video = { id: nextVideoId++, uuid, shortUUID: uuid.replace(/-/g, '').slice(0, 22) };
  videos.push({ ...video, metadata, size });
  return video;
}

// The fields of a multipart form as an object; repeated "tags" and "tags[]" fields make the tags array.
function formFields(form) {
  const fields = {};
  for (const [name, value] of form.entries()) {
    if (typeof value !== 'string') continue;
    if (name === 'tags' || name === 'tags[]') {
      fields.tags = [...(fields.tags || []), value];
    } else {
      fields[name] = value;
    }
  }
  return fields;
}

// The legacy upload: the whole form in one request (held in memory, which suits the small files of the
// tests).
async function uploadLegacy(req, res) {
  let form;
  try {
    form = await new Response(Readable.toWeb(req), { headers: { 'content-type': req.headers['content-type'] || '' } })
      .formData();
  } catch (error) {
    fail(res, 400, 'The request body is no multipart form.');
    return;
  }
  const file = form.get('videofile');
  if (!file || typeof file === 'string') {
    failParameter(res, 'videofile', null);
    return;
  }
  const metadata = checkedMetadata(res, formFields(form));
  if (!metadata || !checkVideoType(res, file.type) || !checkQuota(res, file.size)) return;
  const bytes = Buffer.from(await file.arrayBuffer());
  const video = storeVideo(metadata, bytes.length);
  // Only letters and digits of the client's file name reach the path.
  const extension = path.extname(file.name).replace(/[^.a-zA-Z0-9]/g, '');
  fs.writeFileSync(path.join(options.dir, `${video.uuid}${extension}`), bytes);
  sendJson(res, 200, { video });
}

// The resumable upload's first request: the metadata is checked as PeerTube checks it before
// @uploadx/core opens the session.
function uploadResumableInit(req, res, next) {
  readText(req, maxJsonBytes, (text) => {
    let body = null;
    try {
      body = text === null ? null : JSON.parse(text);
    } catch (error) {
      body = null;
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      fail(res, 400, 'The body must be a JSON object with the video\'s metadata.');
      return;
    }
    if (typeof body.filename !== 'string' || body.filename === '') {
      failParameter(res, 'filename', body.filename);
      return;
    }
    const size = Number(req.headers['x-upload-content-length']);
    if (!Number.isSafeInteger(size) || size < 0) {
      failParameter(res, 'X-Upload-Content-Length', req.headers['x-upload-content-length'], 'headers');
      return;
    }
    const metadata = checkedMetadata(res, body);
    if (!metadata || !checkVideoType(res, req.headers['x-upload-content-type']) || !checkQuota(res, size)) return;
    req.body = { ...body, checked: metadata };
    next();
  });
}

function uploadResumable(req, res) {
  // When the last chunk has arrived, req.body is @uploadx/core's record of the upload.
  const upload = () => uploadx.upload(req, res, () => {
    sendJson(res, 200, { video: storeVideo(req.body.metadata.checked, req.body.size) });
  });
  if (req.method === 'POST') uploadResumableInit(req, res, upload);
  else upload();
}

function videoDetails(req, res, id) {
  const video = videos.find((candidate) => String(candidate.id) === id || candidate.uuid === id ||
    candidate.shortUUID === id);
  if (!video) {
    fail(res, 404, 'Video not found');
    return;
  }
  const { metadata } = video;
  if (metadata.privacy === 3 && !authenticatedUser(req)) {
    fail(res, 403, 'Cannot get this private video of another user');
    return;
  }
  const constant = (value, labels) => ({ id: value, label: labels && value !== null ? labels.get(value) : null });
  sendJson(res, 200, {
    id: video.id,
    uuid: video.uuid,
    shortUUID: video.shortUUID,
    name: metadata.name,
    description: metadata.description,
    tags: metadata.tags,
    category: constant(metadata.category),
    licence: constant(metadata.licence),
    language: { id: metadata.language, label: metadata.language },
    privacy: constant(metadata.privacy, privacies),
    commentsPolicy: constant(metadata.commentsPolicy, commentsPolicies),
    nsfw: metadata.nsfw,
    embedPath: `/videos/embed/${video.uuid}`,
    channel: channelJson(metadata.channel),
    files: [{ size: video.size }],
  });
}

function revokeTokens(req, res) {
  tokens.clear();
  res.writeHead(204);
  res.end();
}

// The routes that need a logged-in user, by method and path.
function authenticatedRoute(req, res, pathname) {
  if (req.method === 'POST' && pathname === `${api}/videos/upload`) {
    uploadLegacy(req, res);
  } else if (pathname === resumablePath) {
    uploadResumable(req, res);
  } else {
    fail(res, 404, 'Not found');
  }
}

function route(req, res) {
  const pathname = req.url.split('?')[0];
  const channel = /^\/api\/v1\/video-channels\/([^/]+)$/.exec(pathname);
  const video = /^\/api\/v1\/videos\/([^/]+)$/.exec(pathname);
  if (req.method === 'GET' && pathname === `${api}/oauth-clients/local`) {
    oauthClient(req, res);
  } else if (req.method === 'POST' && pathname === `${api}/users/token`) {
    token(req, res);
  } else if (req.method === 'GET' && channel) {
    videoChannel(req, res, decodeURIComponent(channel[1]));
  } else if (req.method === 'GET' && video && !['upload', 'upload-resumable'].includes(video[1])) {
    videoDetails(req, res, decodeURIComponent(video[1]));
  } else if (req.method === 'POST' && pathname === '/test-only/revoke-tokens') {
    revokeTokens(req, res);
  } else if (!authenticatedUser(req)) {
    req.resume();
    failUnauthenticated(res);
  } else {
    req.user = user;
    authenticatedRoute(req, res, pathname);
  }
}

serve(options, route, contentRangeStart);
