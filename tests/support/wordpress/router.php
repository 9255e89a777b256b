<?php
// PHP's built-in server in front of the test's WordPress, doing what Apache's rewrite rules of WordPress
// do: a file of the document root is sent as it is, every other address (/wp-json/… among them) goes to
// WordPress's front page.
$quillora_path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
if ($quillora_path !== '/' && substr($quillora_path, -4) !== '.php'
    && is_file($_SERVER['DOCUMENT_ROOT'] . $quillora_path)) {
    return false;
}
$_SERVER['SCRIPT_NAME'] = '/index.php';
$_SERVER['PHP_SELF'] = '/index.php';
$_SERVER['SCRIPT_FILENAME'] = $_SERVER['DOCUMENT_ROOT'] . '/index.php';

require __DIR__ . '/site-config.php';
wp();
require_once ABSPATH . WPINC . '/template-loader.php';
