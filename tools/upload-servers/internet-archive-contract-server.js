'use strict';
// A contract server of the Internet Archive's S3-like API (ias3), written from its published
// description (archive.org/developers/ias3.html, the IAS3 API documentation's pages on
// authorization, identifiers, headers, metadata and error messages, and the metadata schema's
// identifier rules), not from the real service. Plain Node, no packages.
//
// Options: those of server-options.js (--dir is required), and
//   --account ACCESS:SECRET           the S3 keys of the one account that may upload
//   --item-of-another-account ID      an item that exists and belongs to another account
//   --max-file-bytes N                the largest file the server takes (default: no limit)
//
// PUT /<identifier>/<file name> with "Authorization: LOW access:secret" stores the request body as
// DIR/<identifier>/<file name>. "x-amz-auto-make-bucket: 1" (or x-archive-auto-make-bucket) makes
// the item when it does not exist yet, and then the item's metadata is read from the
// x-archive-meta-NAME and x-amz-meta-NAME headers: a number after "meta" (x-archive-meta01-subject)
// repeats a field, "--" in a name stands for "_", a value "uri(...)" is percent-encoded UTF-8.
// The documented defaults fill what the headers leave out: mediatype "data", collection
// "opensource", title the identifier. The metadata is kept in DIR/metadata/<identifier>.json as
// {"metadata": {...}} (a repeated field as a list), the shape of the Archive's metadata API.
//
// Refusals, as S3-style XML <Error><Code>..</Code><Message>..</Message></Error> with the documented
// codes: no or malformed Authorization 400 MissingSecurityHeader; an unknown access key 403
// InvalidAccessKeyId; a wrong secret 403 SignatureDoesNotMatch; an identifier that breaks the
// rules 400 InvalidBucketName; an item of another account 403 AccessDenied (items are writable by
// their uploader only); no item and no auto-make header 404 NoSuchBucket; no Content-Length 411
// MissingContentLength; a file over --max-file-bytes 400 EntityTooLarge; a malformed percent-encoding
// 400 InvalidArgument; any other request 405 MethodNotAllowed. This server keeps files of one name
// level (no "/" in a file's name).

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { parseOptions, serve } = require('./server-options');

const ownOptionNames = ['--account', '--item-of-another-account', '--max-file-bytes'];

// Takes this server's own options out of the command line; the rest goes to parseOptions.
function splitOwnOptions(argv) {
  const own = {};
  const rest = [];
  for (let i = 0; i < argv.length; i += 2) {
    if (ownOptionNames.includes(argv[i]) && argv[i + 1] !== undefined) {
      own[argv[i].slice(2)] = argv[i + 1];
    } else {
      rest.push(...argv.slice(i, i + 2));
    }
  }
  return { own, rest };
}

const { own, rest } = splitOwnOptions(process.argv.slice(2));
const options = parseOptions(rest, true);
const account = /^([^:]+):(.+)$/.exec(own.account || '');
if (!account) {
  process.stderr.write('--account ACCESS:SECRET is required\n');
  process.exit(2);
}
const [, accessKey, secretKey] = account;
const maxFileBytes = own['max-file-bytes'] === undefined ? Infinity : Number(own['max-file-bytes']);
if (!(maxFileBytes >= 0)) {
  process.stderr.write('--max-file-bytes needs a number of bytes\n');
  process.exit(2);
}

// identifier -> the access key of its uploader
const owners = new Map();
if (own['item-of-another-account']) owners.set(own['item-of-another-account'], 'another-account');

// ASCII letters and digits, "_", "-" and "."; a letter or digit first; at most 100 characters.
const identifierRule = /^[A-Za-z0-9][A-Za-z0-9_.-]{0,99}$/;

function xmlText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function sendError(res, status, code, message, resource) {
  const body = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<Error><Code>${code}</Code><Message>${xmlText(message)}</Message>` +
    `<Resource>${xmlText(resource)}</Resource><RequestId>${crypto.randomUUID()}</RequestId></Error>\n`;
  res.writeHead(status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

// Reads the request body to its end, dropping it, then calls `done`: the answer then never races
// a client still sending.
function drainBody(req, done) {
  req.on('data', () => {});
  req.on('end', done);
}

// The account's access key when the Authorization header carries the right keys, else the refusal.
function checkKeys(req) {
  const low = /^LOW ([^:]+):(.*)$/.exec(req.headers.authorization || '');
  if (!low) {
    return { status: 400, code: 'MissingSecurityHeader', message: 'Your request was missing a required header.' };
  }
  if (low[1] !== accessKey) {
    return { status: 403, code: 'InvalidAccessKeyId', message: 'The AWS Access Key Id you provided does not exist in our records.' };
  }
  if (low[2] !== secretKey) {
    return {
      status: 403,
      code: 'SignatureDoesNotMatch',
      message: 'The request signature we calculated does not match the signature you provided. Check your AWS Secret Access Key and signing method.',
    };
  }
  return null;
}

// A header value as the Archive reads it: UTF-8 (Node hands header bytes over as Latin-1), and
// "uri(...)" percent-decoded.
function metadataValue(raw) {
  const text = Buffer.from(raw, 'latin1').toString('utf8');
  const encoded = /^uri\((.*)\)$/s.exec(text);
  return encoded ? decodeURIComponent(encoded[1]) : text;
}

// The item's metadata from the request's x-archive-meta-* and x-amz-meta-* headers, sorted by
// header name as the Archive processes them, with the documented defaults.
function metadataOf(req, identifier) {
  const fields = {};
  const names = Object.keys(req.headers).sort();
  for (const name of names) {
    const header = /^x-(?:archive|amz)-meta(\d*)-(.+)$/.exec(name);
    if (!header) continue;
    const field = header[2].replace(/--/g, '_');
    const value = metadataValue(req.headers[name]);
    if (header[1] === '') {
      fields[field] = value;
    } else {
      fields[field] = [].concat(fields[field] === undefined ? [] : fields[field], value);
    }
  }
  return { mediatype: 'data', collection: 'opensource', title: identifier, ...fields, identifier, uploader: accessKey };
}

function makesItem(req) {
  return req.headers['x-amz-auto-make-bucket'] === '1' || req.headers['x-archive-auto-make-bucket'] === '1';
}

// Streams the body into the item's folder under a temporary name, renamed when complete.
function storeFile(req, res, identifier, fileName, resource) {
  const folder = path.join(options.dir, identifier);
  fs.mkdirSync(folder, { recursive: true });
  const partial = path.join(folder, `.${fileName}.partial`);
  const out = fs.createWriteStream(partial);
  const md5 = crypto.createHash('md5');
  req.on('data', (chunk) => md5.update(chunk));
  req.pipe(out);
  req.on('aborted', () => out.destroy());
  out.on('error', () => sendError(res, 500, 'InternalError', 'We encountered an internal error. Please try again.', resource));
  out.on('finish', () => {
    fs.renameSync(partial, path.join(folder, fileName));
    res.writeHead(200, { ETag: `"${md5.digest('hex')}"`, 'Content-Length': 0 });
    res.end();
  });
}

function writeMetadata(identifier, metadata) {
  const file = path.join(options.dir, 'metadata', `${identifier}.json`);
  fs.writeFileSync(file, `${JSON.stringify({ metadata }, null, 1)}\n`);
}

function putFile(req, res) {
  const resource = req.url.split('?')[0];
  const parts = /^\/([^/]+)\/([^/]+)$/.exec(resource);
  const refuse = (status, code, message) => drainBody(req, () => sendError(res, status, code, message, resource));
  if (req.method !== 'PUT' || !parts) {
    refuse(405, 'MethodNotAllowed', 'The specified method is not allowed against this resource.');
    return;
  }
  const keysRefused = checkKeys(req);
  if (keysRefused) {
    refuse(keysRefused.status, keysRefused.code, keysRefused.message);
    return;
  }
  let identifier;
  let fileName;
  let metadata;
  try {
    identifier = decodeURIComponent(parts[1]);
    fileName = decodeURIComponent(parts[2]);
    metadata = metadataOf(req, identifier);
  } catch (error) {
    refuse(400, 'InvalidArgument', 'Invalid Argument');
    return;
  }
  if (!identifierRule.test(identifier)) {
    refuse(400, 'InvalidBucketName', 'The specified bucket is not valid.');
  } else if (fileName.includes('/') || fileName.startsWith('.')) {
    refuse(400, 'InvalidURI', "Couldn't parse the specified URI.");
  } else if (owners.has(identifier) && owners.get(identifier) !== accessKey) {
    refuse(403, 'AccessDenied', 'Access Denied');
  } else if (!owners.has(identifier) && !makesItem(req)) {
    refuse(404, 'NoSuchBucket', 'The specified bucket does not exist.');
  } else if (req.headers['content-length'] === undefined) {
    refuse(411, 'MissingContentLength', 'You must provide the Content-Length HTTP header.');
  } else if (Number(req.headers['content-length']) > maxFileBytes) {
    refuse(400, 'EntityTooLarge', 'Your proposed upload exceeds the maximum allowed object size.');
  } else {
    if (!owners.has(identifier)) {
      owners.set(identifier, accessKey);
      writeMetadata(identifier, metadata);
    }
    storeFile(req, res, identifier, fileName, resource);
  }
}

serve(options, putFile, () => null);
