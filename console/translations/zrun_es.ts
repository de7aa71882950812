<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="es">
<context>
    <name>ZRUNSuspects</name>
    <message>
        <source>TYPE_201</source>
        <translation>Aplicación publicitaria</translation>
    </message>
    <message>
        <source>TYPE_202</source>
        <translation>Barra de herramientas</translation>
    </message>
    <message>
        <source>TYPE_203</source>
        <translation>Herramienta de administración de red</translation>
    </message>
    <message>
        <source>TYPE_204</source>
        <translation>Programa posiblemente no deseado</translation>
    </message>
    <message>
        <source>TYPE_205</source>
        <translation>Programa espía</translation>
    </message>
    <message>
        <source>TYPE_206</source>
        <translation>Herramienta de acceso remoto</translation>
    </message>
    <!-- The windows keep their keys as written; what Spanish readers see is corrected here. -->
    <message>
        <source>Si alguna vez %s neutraliza un programa que deseas utilizar puedes recuperarlo desde aquí</source>
        <translation>Si alguna vez %s neutraliza un programa que deseas utilizar, puedes recuperarlo desde aquí.</translation>
    </message>
    <message>
        <source>&lt;B&gt;%s recomienda no desbloquear éste elemento&lt;/B&gt; ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</source>
        <translation>&lt;B&gt;%s recomienda no desbloquear este elemento&lt;/B&gt;, ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</translation>
    </message>
    <message>
        <source>Ha ocurrido un error inesperado con el Código %d</source>
        <translation>Ha ocurrido un error inesperado con el código %d.</translation>
    </message>
    <message>
        <source>Si quieres ayudarnos a mejorar &lt;A HREF=&quot;sendSugest&quot;&gt;envíanos una sugerencia&lt;/A&gt; con información acerca de este error y cómo se ha producido.</source>
        <translation>Si quieres ayudarnos a mejorar, &lt;A HREF=&quot;sendSugest&quot;&gt;envíanos una sugerencia&lt;/A&gt; con información acerca de este error y de cómo se ha producido.</translation>
    </message>
    <message>
        <source>&lt;B&gt;Está acción no se podrá deshacer&lt;/B&gt;. Los archivos a los que hace referencia se eliminarán y ya no se podrán recuperar.</source>
        <translation>&lt;B&gt;Esta acción no se podrá deshacer&lt;/B&gt;. Los archivos a los que hace referencia se eliminarán y ya no se podrán recuperar.</translation>
    </message>
    <message>
        <source>&lt;B&gt;%s recomienda no deshacer esta acción&lt;/B&gt; ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</source>
        <translation>&lt;B&gt;%s recomienda no deshacer esta acción&lt;/B&gt;, ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</translation>
    </message>
</context>
</TS>
