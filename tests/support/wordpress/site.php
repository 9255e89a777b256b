<?php
// Sets up and changes the test's WordPress from the command line:
//   php site.php install            installs the site at QUILLORA_WORDPRESS_URL (pretty permalinks)
//   php site.php user NAME ROLE     adds a user and prints "UUID PASSWORD" of a new application password
//   php site.php revoke NAME UUID   revokes that application password
// Each prints one line when it has done its work, so that a page of WordPress's errors is not taken
// for success.
if (PHP_SAPI !== 'cli') {
    exit(1);
}
// The site's address (QUILLORA_WORDPRESS_URL) is stored by the install; the server reads it from there.
$quillora_url = getenv('QUILLORA_WORDPRESS_URL');
define('WP_INSTALLING', $argv[1] === 'install');
define('WP_SITEURL', $quillora_url);
define('WP_HOME', $quillora_url);
$_SERVER['HTTP_HOST'] = parse_url($quillora_url, PHP_URL_HOST) . ':' . parse_url($quillora_url, PHP_URL_PORT);
$_SERVER['REQUEST_URI'] = '/';
// The test site sends no mail (wp_install would greet the administrator).
function wp_mail() {
    return true;
}

require __DIR__ . '/site-config.php';

function quillora_fail($message) {
    fwrite(STDERR, $message . "\n");
    exit(1);
}

function quillora_user_id($name) {
    $user = get_user_by('login', $name);
    if (!$user) {
        quillora_fail("no user $name");
    }
    return $user->ID;
}

switch ($argv[1]) {
case 'install':
    require_once ABSPATH . 'wp-admin/includes/upgrade.php';
    $installed = wp_install('Quillora test site', 'admin', 'admin@example.org', false, '', wp_generate_password(24));
    if (is_wp_error($installed)) {
        quillora_fail($installed->get_error_message());
    }
    update_option('permalink_structure', '/%postname%/');
    echo "installed\n";
    break;
case 'user':
    $id = wp_insert_user(array(
        'user_login' => $argv[2],
        'user_pass' => wp_generate_password(24),
        'user_email' => $argv[2] . '@example.org',
        'role' => $argv[3],
    ));
    if (is_wp_error($id)) {
        quillora_fail($id->get_error_message());
    }
    $created = WP_Application_Passwords::create_new_application_password($id, array('name' => 'Quillora'));
    if (is_wp_error($created)) {
        quillora_fail($created->get_error_message());
    }
    echo $created[1]['uuid'], ' ', $created[0], "\n";
    break;
case 'revoke':
    $revoked = WP_Application_Passwords::delete_application_password(quillora_user_id($argv[2]), $argv[3]);
    if (is_wp_error($revoked)) {
        quillora_fail($revoked->get_error_message());
    }
    echo "revoked\n";
    break;
default:
    quillora_fail('unknown command ' . $argv[1]);
}
