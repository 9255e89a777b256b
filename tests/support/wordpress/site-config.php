<?php
// The settings of a test's own WordPress, in place of Debian's wp-config.php (which reads
// /etc/wordpress): the database on the socket of the test's MariaDB, the uploads in the test's folder.
// The test names its folder in the environment of the server and of its scripts.
$quillora_folder = getenv('QUILLORA_WORDPRESS_FOLDER');
if ($quillora_folder === false) {
    fwrite(STDERR, "QUILLORA_WORDPRESS_FOLDER must be set\n");
    exit(1);
}

define('DB_NAME', 'wordpress');
define('DB_USER', 'wordpress');
// The database server listens only on a socket in the test's private folder.
define('DB_PASSWORD', 'wordpress');
define('DB_HOST', 'localhost:' . $quillora_folder . '/mysql.sock');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
$table_prefix = 'wp_';

define('WP_CONTENT_DIR', $quillora_folder . '/wp-content');
// Application passwords need HTTPS, except on a site of this type.
define('WP_ENVIRONMENT_TYPE', 'local');
define('AUTOMATIC_UPDATER_DISABLED', true);
define('DISABLE_WP_CRON', true);
define('ABSPATH', '/usr/share/wordpress/');

require_once ABSPATH . 'wp-settings.php';
