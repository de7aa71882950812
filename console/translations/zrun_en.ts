<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>ZRUNSuspects</name>
    <!-- Suspects window. -->
    <message>
        <source>Papelera de reciclaje</source>
        <translation>Recycle bin</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;#&quot;&gt;Restaurar archivos neutralizados...&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;#&quot;&gt;Restore neutralised files...&lt;/a&gt;</translation>
    </message>
    <message>
        <source>No bloquearlo</source>
        <translation>Unblock it</translation>
    </message>
    <message>
        <source>Eliminarlo</source>
        <translation>Remove it</translation>
    </message>
    <message>
        <source>Si alguna vez %s neutraliza un programa que deseas utilizar puedes recuperarlo desde aquí</source>
        <translation>If %s ever neutralises a program you want to use, you can get it back here</translation>
    </message>
    <message>
        <source>Desbloqueando elemento...</source>
        <translation>Unblocking item...</translation>
    </message>
    <!-- Names a screen reader gives the picture-only buttons. -->
    <message>
        <source>Anterior</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Siguiente</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Minimizar</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>Maximizar</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>Restaurar</source>
        <translation>Restore</translation>
    </message>
    <!-- Descriptions and the reasons of the unblock warning. -->
    <message>
        <source>Está bloqueado por ser &lt;b&gt;una aplicación publicitaria&lt;/b&gt;.</source>
        <translation>Blocked for being &lt;b&gt;an adware application&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Está bloqueado por ser &lt;b&gt;una barra de herramientas&lt;/b&gt;.</source>
        <translation>Blocked for being &lt;b&gt;a toolbar&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Está bloqueado por ser &lt;b&gt;una herramienta de administración de red&lt;/b&gt;.</source>
        <translation>Blocked for being &lt;b&gt;a network administration tool&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Está bloqueado por ser un programa posiblemente no deseado.</source>
        <translation>Blocked for being a potentially unwanted program.</translation>
    </message>
    <message>
        <source>Está bloqueado porque &lt;b&gt;podría estar infectado por un virus&lt;/b&gt; y se ha enviado al laboratorio de %s para analizarlo en detalle.</source>
        <translation>Blocked because &lt;b&gt;it could be infected by a virus&lt;/b&gt;; it has been sent to the %s laboratory for a detailed analysis.</translation>
    </message>
    <message>
        <source>¿Por qué lo hemos bloqueado?</source>
        <translation>Why did we block it?</translation>
    </message>
    <message>
        <source>%s, bloqueado por ser &lt;b&gt;una aplicación publicitaria&lt;/b&gt;.</source>
        <translation>%s, blocked for being &lt;b&gt;an adware application&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>%s, bloqueado por ser &lt;b&gt;una barra de herramientas&lt;/b&gt;.</source>
        <translation>%s, blocked for being &lt;b&gt;a toolbar&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>%s, bloqueado por ser &lt;b&gt;una herramienta de administración de red&lt;/b&gt;.</source>
        <translation>%s, blocked for being &lt;b&gt;a network administration tool&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>%s, bloqueado por ser un programa posiblemente no deseado.</source>
        <translation>%s, blocked for being a potentially unwanted program.</translation>
    </message>
    <!-- The unblock warning. -->
    <message>
        <source>No bloquear elemento</source>
        <translation>Unblock item</translation>
    </message>
    <message>
        <source>Vas a desbloquear el elemento:</source>
        <translation>You are about to unblock the item:</translation>
    </message>
    <message>
        <source>&lt;B&gt;%s recomienda no desbloquear éste elemento&lt;/B&gt; ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</source>
        <translation>&lt;B&gt;%s recommends not unblocking this item&lt;/B&gt;: it could seriously harm your PC and the integrity of your files.</translation>
    </message>
    <message>
        <source>¿Deseas ignorar la recomendación y continuar?</source>
        <translation>Do you want to ignore the recommendation and go on?</translation>
    </message>
    <message>
        <source>Sí, deseo continuar</source>
        <translation>Yes, go on</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <!-- The message window. -->
    <message>
        <source>Ha ocurrido un error inesperado</source>
        <translation>An unexpected error occurred</translation>
    </message>
    <message>
        <source>Ha ocurrido un error inesperado con el Código %d</source>
        <translation>An unexpected error occurred (code %d)</translation>
    </message>
    <message>
        <source>Si quieres ayudarnos a mejorar &lt;A HREF=&quot;sendSugest&quot;&gt;envíanos una sugerencia&lt;/A&gt; con información acerca de este error y cómo se ha producido.</source>
        <translation>If you want to help us improve, &lt;A HREF=&quot;sendSugest&quot;&gt;send us a suggestion&lt;/A&gt; about this error and how it came about.</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <!-- The action history window. -->
    <message>
        <source>Historial de acciones</source>
        <translation>Action history</translation>
    </message>
    <message>
        <source>Buscar:</source>
        <translation>Search:</translation>
    </message>
    <message>
        <source>Acción</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Ubicación</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Fecha/Hora</source>
        <translation>Date/Time</translation>
    </message>
    <message>
        <source>No hay acciones</source>
        <translation>No actions</translation>
    </message>
    <message>
        <source>No se ha podido obtener el historial de acciones.</source>
        <translation>The action history could not be retrieved.</translation>
    </message>
    <message>
        <source>Acciones</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>acción deshecha</source>
        <translation>action undone</translation>
    </message>
    <message>
        <source>Escribe aquí la palabra a buscar</source>
        <translation>Type the word to search for here</translation>
    </message>
    <message>
        <source>Recuperando información desde Internet...</source>
        <translation>Retrieving information from the Internet...</translation>
    </message>
    <message>
        <source>Nombre desconocido</source>
        <translation>Unknown name</translation>
    </message>
    <message>
        <source>Mostrar detalles</source>
        <translation>Show details</translation>
    </message>
    <message>
        <source>Deshacer acción</source>
        <translation>Undo action</translation>
    </message>
    <message>
        <source>Rehacer acción</source>
        <translation>Redo action</translation>
    </message>
    <message>
        <source>Eliminar acción</source>
        <translation>Remove action</translation>
    </message>
    <message>
        <source>Deshaciendo acción...</source>
        <translation>Undoing action...</translation>
    </message>
    <message>
        <source>Rehaciendo acción...</source>
        <translation>Redoing action...</translation>
    </message>
    <message>
        <source>Archivo sospechoso neutralizado</source>
        <translation>Suspicious file neutralised</translation>
    </message>
    <message>
        <source>%s eliminado/a:</source>
        <translation>%s deleted:</translation>
    </message>
    <message>
        <source>%s neutralizado/a:</source>
        <translation>%s neutralised:</translation>
    </message>
    <message>
        <source>TYPE_201</source>
        <translation>Adware application</translation>
    </message>
    <message>
        <source>TYPE_202</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>TYPE_203</source>
        <translation>Network administration tool</translation>
    </message>
    <message>
        <source>TYPE_204</source>
        <translation>Potentially unwanted program</translation>
    </message>
    <message>
        <source>TYPE_205</source>
        <translation>Spyware</translation>
    </message>
    <message>
        <source>TYPE_206</source>
        <translation>Remote access tool</translation>
    </message>
    <!-- The history's confirmations. -->
    <message>
        <source>%s &quot;%s&quot; en el archivo %s.</source>
        <translation>%s &quot;%s&quot; in the file %s.</translation>
    </message>
    <message>
        <source>Vas a eliminar definitivamente la acción:</source>
        <translation>You are about to remove the action for good:</translation>
    </message>
    <message>
        <source>&lt;B&gt;Está acción no se podrá deshacer&lt;/B&gt;. Los archivos a los que hace referencia se eliminarán y ya no se podrán recuperar.</source>
        <translation>&lt;B&gt;This action cannot be undone&lt;/B&gt;. The files it refers to will be deleted and can no longer be recovered.</translation>
    </message>
    <message>
        <source>¿Deseas continuar?</source>
        <translation>Do you want to go on?</translation>
    </message>
    <message>
        <source>Vas a deshacer la acción:</source>
        <translation>You are about to undo the action:</translation>
    </message>
    <message>
        <source>&lt;B&gt;%s recomienda no deshacer esta acción&lt;/B&gt; ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</source>
        <translation>&lt;B&gt;%s recommends not undoing this action&lt;/B&gt;: it could seriously harm your PC and the integrity of your files.</translation>
    </message>
    <!-- The suspects window's loading, failure and unknown names. -->
    <message>
        <source>Cargando...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>No se ha podido obtener la lista de elementos bloqueados.</source>
        <translation>The list of blocked items could not be retrieved.</translation>
    </message>
    <message>
        <source>Pulsa F5 para volver a intentarlo.</source>
        <translation>Press F5 to try again.</translation>
    </message>
    <message>
        <source>Desconocido</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Ubicación desconocida</source>
        <translation>Unknown location</translation>
    </message>
    <!-- The console's own texts: its title, status line and store errors. -->
    <message>
        <source>Centro de protección</source>
        <translation>Protection centre</translation>
    </message>
    <message>
        <source>Protección desactivada</source>
        <translation>Protection off</translation>
    </message>
    <message>
        <source>Protección activa · ningún elemento bloqueado</source>
        <translation>Protection on · no blocked items</translation>
    </message>
    <message>
        <source>Protección activa · 1 elemento bloqueado</source>
        <translation>Protection on · 1 blocked item</translation>
    </message>
    <message>
        <source>Protección activa · %1 elementos bloqueados</source>
        <translation>Protection on · %1 blocked items</translation>
    </message>
    <message>
        <source>%1 · fallo simulado: %2</source>
        <translation>%1 · simulated fault: %2</translation>
    </message>
    <message>
        <source>No se ha podido cargar el módulo %1.</source>
        <translation>The module %1 could not be loaded.</translation>
    </message>
    <message>
        <source>El módulo %1 no se ha podido iniciar.</source>
        <translation>The module %1 could not be started.</translation>
    </message>
    <message>
        <source>No hay carpeta de datos del usuario para el almacén de cuarentena.</source>
        <translation>There is no user data folder for the quarantine store.</translation>
    </message>
    <message>
        <source>No se puede crear la carpeta %1 para el almacén de cuarentena.</source>
        <translation>The folder %1 for the quarantine store cannot be created.</translation>
    </message>
    <message>
        <source>Falta el controlador SQLite de Qt: no se puede abrir el almacén de cuarentena %1.</source>
        <translation>Qt's SQLite driver is missing: the quarantine store %1 cannot be opened.</translation>
    </message>
    <message>
        <source>No se puede abrir ni crear el almacén de cuarentena %1.</source>
        <translation>The quarantine store %1 cannot be opened or created.</translation>
    </message>
    <message>
        <source>El archivo %1 no es una base de datos SQLite: no se usa como almacén de cuarentena.</source>
        <translation>The file %1 is not an SQLite database: it is not used as the quarantine store.</translation>
    </message>
    <message>
        <source>La base de datos %1 no es un almacén de cuarentena de la consola: no se ha modificado.</source>
        <translation>The database %1 is not a quarantine store of the console: it has been left unchanged.</translation>
    </message>
    <message>
        <source>El almacén de cuarentena %1 es de una versión más reciente de la consola (esquema %2).</source>
        <translation>The quarantine store %1 belongs to a newer version of the console (schema %2).</translation>
    </message>
    <message>
        <source>No se ha podido preparar el almacén de cuarentena %1.</source>
        <translation>The quarantine store %1 could not be prepared.</translation>
    </message>
    <!-- What a screen reader hears of the suspects window away from the focus: an item's place, an action's outcome. -->
    <message>
        <source>%d de %d</source>
        <translation>%d of %d</translation>
    </message>
    <message>
        <source>Se ha eliminado %s.</source>
        <translation>%s has been removed.</translation>
    </message>
    <message>
        <source>Se ha desbloqueado %s.</source>
        <translation>%s has been unblocked.</translation>
    </message>
    <message>
        <source>Elemento seleccionado: %s, %s.</source>
        <translation>Selected item: %s, %s.</translation>
    </message>
    <!-- The console's status line while the suspects window shows that its list could not be fetched. -->
    <message>
        <source>Protección activa · no se ha podido obtener la lista de elementos bloqueados</source>
        <translation>Protection on · the list of blocked items could not be retrieved</translation>
    </message>
    <message>
        <source>Demostración · no se ha podido obtener la lista de elementos bloqueados</source>
        <translation>Demo · the list of blocked items could not be retrieved</translation>
    </message>
    <!-- A link of the module's windows when no web browser could open its page. -->
    <message>
        <source>No se ha podido abrir la página en el navegador.</source>
        <translation>The page could not be opened in a web browser.</translation>
    </message>
    <!-- The console's status line for the demo and the engine. -->
    <message>
        <source>Demostración · ningún elemento bloqueado</source>
        <translation>Demo · no blocked items</translation>
    </message>
    <message>
        <source>Demostración · 1 elemento bloqueado</source>
        <translation>Demo · 1 blocked item</translation>
    </message>
    <message>
        <source>Demostración · %1 elementos bloqueados</source>
        <translation>Demo · %1 blocked items</translation>
    </message>
    <message>
        <source>%1 · cargando las firmas</source>
        <translation>%1 · loading the signatures</translation>
    </message>
    <message>
        <source>%1 · sin motor de análisis</source>
        <translation>%1 · no scanning engine</translation>
    </message>
    <message>
        <source>No se puede abrir ni crear la carpeta de cuarentena %1.</source>
        <translation>The quarantine folder %1 cannot be opened or created.</translation>
    </message>
    <!-- Why an action on the quarantine was refused. -->
    <message>
        <source>Hecho.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>El servicio no entiende la petición.</source>
        <translation>The service does not understand the request.</translation>
    </message>
    <message>
        <source>El elemento ya no está: otra consola ha actuado sobre él.</source>
        <translation>The item is no longer there: another console acted on it.</translation>
    </message>
    <message>
        <source>Ya hay un archivo en la ubicación original: no se sobrescribe.</source>
        <translation>There is already a file at the original location: it is not overwritten.</translation>
    </message>
    <message>
        <source>La carpeta original ya no existe.</source>
        <translation>The original folder no longer exists.</translation>
    </message>
    <message>
        <source>La ruta pasa por un enlace simbólico: no se sigue.</source>
        <translation>The path goes through a symbolic link: it is not followed.</translation>
    </message>
    <message>
        <source>No es un archivo normal.</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>El archivo tiene otros enlaces duros: no se mueve solo uno de sus nombres.</source>
        <translation>The file has other hard links: one of its names alone is not moved.</translation>
    </message>
    <message>
        <source>El archivo es de otro usuario.</source>
        <translation>The file belongs to another user.</translation>
    </message>
    <message>
        <source>El archivo está en la carpeta de la propia cuarentena.</source>
        <translation>The file is in the quarantine's own folder.</translation>
    </message>
    <message>
        <source>No queda espacio en el disco.</source>
        <translation>There is no room left on the disk.</translation>
    </message>
    <message>
        <source>El archivo no es el que se registró: ha cambiado.</source>
        <translation>The file is not the one recorded: it has changed.</translation>
    </message>
    <message>
        <source>El archivo se eliminó: no hay nada que restaurar.</source>
        <translation>The file was deleted: there is nothing to restore.</translation>
    </message>
    <message>
        <source>El archivo ya no está en su ubicación.</source>
        <translation>The file is no longer at its location.</translation>
    </message>
    <message>
        <source>El sistema no ha permitido leer, escribir o mover el archivo.</source>
        <translation>The system did not allow the file to be read, written or moved.</translation>
    </message>
    <message>
        <source>El almacén de cuarentena no ha podido registrar la acción.</source>
        <translation>The quarantine store could not record the action.</translation>
    </message>
    <message>
        <source>Error desconocido.</source>
        <translation>Unknown error.</translation>
    </message>
    <!-- The commands without a window: scan, list, restore and delete. -->
    <message>
        <source>%1: %2 — en cuarentena (%3)</source>
        <translation>%1: %2 — quarantined (%3)</translation>
    </message>
    <message>
        <source>%1: %2 — eliminado</source>
        <translation>%1: %2 — deleted</translation>
    </message>
    <message>
        <source>%1: %2 — permitido antes por el usuario: se deja donde está</source>
        <translation>%1: %2 — allowed by the user before: left where it is</translation>
    </message>
    <message>
        <source>%1: %2 — se deja donde está: %3</source>
        <translation>%1: %2 — left where it is: %3</translation>
    </message>
    <message>
        <source>No se puede analizar: el servicio no está abierto.</source>
        <translation>Cannot scan: the service is not open.</translation>
    </message>
    <message>
        <source>No se puede analizar: el motor de análisis no se ha podido cargar (%1).</source>
        <translation>Cannot scan: the scanning engine could not be loaded (%1).</translation>
    </message>
    <message>
        <source>%1: no existe</source>
        <translation>%1: does not exist</translation>
    </message>
    <message>
        <source>%1: no se puede leer (%2)</source>
        <translation>%1: cannot be read (%2)</translation>
    </message>
    <message>
        <source>%1: el motor de análisis ha fallado (%2)</source>
        <translation>%1: the scanning engine failed (%2)</translation>
    </message>
    <message>
        <source>----------- RESUMEN DEL ANÁLISIS -----------</source>
        <translation>----------- SCAN SUMMARY -----------</translation>
    </message>
    <message>
        <source>Firmas: %1</source>
        <translation>Signatures: %1</translation>
    </message>
    <message>
        <source>Archivos analizados: %1</source>
        <translation>Scanned files: %1</translation>
    </message>
    <message>
        <source>Amenazas detectadas: %1</source>
        <translation>Detections: %1</translation>
    </message>
    <message>
        <source>Eliminadas: %1</source>
        <translation>Deleted: %1</translation>
    </message>
    <message>
        <source>En cuarentena: %1</source>
        <translation>Quarantined: %1</translation>
    </message>
    <message>
        <source>Permitidas antes por el usuario: %1</source>
        <translation>Allowed by the user before: %1</translation>
    </message>
    <message>
        <source>Errores: %1</source>
        <translation>Errors: %1</translation>
    </message>
    <message>
        <source>Tiempo: %1 s</source>
        <translation>Time: %1 s</translation>
    </message>
    <message>
        <source>Análisis interrumpido.</source>
        <translation>Scan interrupted.</translation>
    </message>
    <message>
        <source>restaurado</source>
        <translation>restored</translation>
    </message>
    <message>
        <source>eliminado</source>
        <translation>deleted</translation>
    </message>
    <message>
        <source>en cuarentena</source>
        <translation>quarantined</translation>
    </message>
    <message>
        <source>bloqueado</source>
        <translation>blocked</translation>
    </message>
    <message>
        <source>identificador</source>
        <translation>identifier</translation>
    </message>
    <message>
        <source>estado</source>
        <translation>state</translation>
    </message>
    <message>
        <source>detección</source>
        <translation>detection</translation>
    </message>
    <message>
        <source>ubicación original</source>
        <translation>original location</translation>
    </message>
    <message>
        <source>fecha</source>
        <translation>time</translation>
    </message>
    <message>
        <source>No hay ningún elemento con el identificador %1.</source>
        <translation>There is no item with the identifier %1.</translation>
    </message>
    <message>
        <source>%1: ya está restaurado.</source>
        <translation>%1: it is restored already.</translation>
    </message>
    <message>
        <source>Restaurado: %1</source>
        <translation>Restored: %1</translation>
    </message>
    <message>
        <source>Eliminado: %1</source>
        <translation>Deleted: %1</translation>
    </message>
    <!-- The console's scan of a folder or a file. -->
    <message>
        <source>Elige la carpeta que quieres analizar</source>
        <translation>Choose the folder to scan</translation>
    </message>
    <message>
        <source>Elige el archivo que quieres analizar</source>
        <translation>Choose the file to scan</translation>
    </message>
    <message>
        <source>Analizar una carpeta...</source>
        <translation>Scan a folder...</translation>
    </message>
    <message>
        <source>Analizar un archivo...</source>
        <translation>Scan a file...</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Analizando...</source>
        <translation>Scanning...</translation>
    </message>
    <message>
        <source>Cancelando...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>Cargando las firmas...</source>
        <translation>Loading the signatures...</translation>
    </message>
    <message>
        <source>1 archivo analizado</source>
        <translation>1 file scanned</translation>
    </message>
    <message>
        <source>%1 archivos analizados</source>
        <translation>%1 files scanned</translation>
    </message>
    <message>
        <source>Ninguna amenaza</source>
        <translation>No threats</translation>
    </message>
    <message>
        <source>1 amenaza detectada</source>
        <translation>1 threat detected</translation>
    </message>
    <message>
        <source>%1 amenazas detectadas</source>
        <translation>%1 threats detected</translation>
    </message>
    <message>
        <source>No se ha podido analizar</source>
        <translation>Could not scan</translation>
    </message>
    <message>
        <source>El motor de análisis no se ha cargado: %1</source>
        <translation>The scanning engine was not loaded: %1</translation>
    </message>
    <message>
        <source>Análisis cancelado</source>
        <translation>Scan cancelled</translation>
    </message>
    <message>
        <source>Análisis terminado</source>
        <translation>Scan finished</translation>
    </message>
    <message>
        <source>1 archivo no se ha podido analizar o mover.</source>
        <translation>1 file could not be scanned or moved.</translation>
    </message>
    <message>
        <source>%1 archivos no se han podido analizar o mover.</source>
        <translation>%1 files could not be scanned or moved.</translation>
    </message>
    <message>
        <source>1 elemento está ahora en la cuarentena.</source>
        <translation>1 item is now in the quarantine.</translation>
    </message>
    <message>
        <source>%1 elementos están ahora en la cuarentena.</source>
        <translation>%1 items are now in the quarantine.</translation>
    </message>
    <message>
        <source>No se ha encontrado nada.</source>
        <translation>Nothing was found.</translation>
    </message>
    <message>
        <source>Análisis</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Lo que se detecte pasa a la cuarentena, de donde se puede restaurar.</source>
        <translation>What is detected goes into the quarantine, from where it can be restored.</translation>
    </message>
    <!-- Several history rows at once. -->
    <message>
        <source>No se han podido deshacer %d de %d acciones.</source>
        <translation>%d of %d actions could not be undone.</translation>
    </message>
    <message>
        <source>No se han podido rehacer %d de %d acciones.</source>
        <translation>%d of %d actions could not be redone.</translation>
    </message>
    <message>
        <source>No se han podido eliminar %d de %d acciones.</source>
        <translation>%d of %d actions could not be removed.</translation>
    </message>
    <message>
        <source>Algunas acciones no se han completado</source>
        <translation>Some actions were not completed</translation>
    </message>
    <message>
        <source>Ninguna de las acciones seleccionadas admite esta acción ahora.</source>
        <translation>None of the selected actions can take this action now.</translation>
    </message>
    <message>
        <source>Deshacer acciones</source>
        <translation>Undo actions</translation>
    </message>
    <message>
        <source>Vas a deshacer %d acciones.</source>
        <translation>You are about to undo %d actions.</translation>
    </message>
    <message>
        <source>&lt;B&gt;%s recomienda no deshacer estas acciones&lt;/B&gt; ya que podría resultar muy perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.</source>
        <translation>&lt;B&gt;%s recommends not undoing these actions&lt;/B&gt;, as it could be very harmful to the working of your PC and the integrity of your files.</translation>
    </message>
    <message>
        <source>Rehacer acciones</source>
        <translation>Redo actions</translation>
    </message>
    <message>
        <source>Vas a rehacer %d acciones.</source>
        <translation>You are about to redo %d actions.</translation>
    </message>
    <message>
        <source>Los archivos a los que hacen referencia volverán a quedar neutralizados.</source>
        <translation>The files they refer to will be neutralised again.</translation>
    </message>
    <message>
        <source>Eliminar acciones</source>
        <translation>Remove actions</translation>
    </message>
    <message>
        <source>Vas a eliminar definitivamente %d acciones.</source>
        <translation>You are about to remove %d actions for good.</translation>
    </message>
    <message>
        <source>&lt;B&gt;Estas acciones no se podrán deshacer&lt;/B&gt;. Los archivos a los que hacen referencia se eliminarán y ya no se podrán recuperar.</source>
        <translation>&lt;B&gt;These actions cannot be undone&lt;/B&gt;. The files they refer to will be deleted and can no longer be recovered.</translation>
    </message>
    <message>
        <source>Se dejarán como están %d de las acciones seleccionadas: están en curso o no admiten esta acción.</source>
        <translation>%d of the selected actions will be left as they are: they are in progress or cannot take this action.</translation>
    </message>
    <message>
        <source>Deshaciendo %d de %d...</source>
        <translation>Undoing %d of %d...</translation>
    </message>
    <message>
        <source>Rehaciendo %d de %d...</source>
        <translation>Redoing %d of %d...</translation>
    </message>
    <message>
        <source>Eliminando %d de %d...</source>
        <translation>Removing %d of %d...</translation>
    </message>
    <message>
        <source>%d acciones seleccionadas</source>
        <translation>%d actions selected</translation>
    </message>
    <message>
        <source>Acciones deshechas: %d de %d.</source>
        <translation>Actions undone: %d of %d.</translation>
    </message>
    <message>
        <source>Acciones rehechas: %d de %d.</source>
        <translation>Actions redone: %d of %d.</translation>
    </message>
    <message>
        <source>Acciones eliminadas: %d de %d.</source>
        <translation>Actions removed: %d of %d.</translation>
    </message>
    <!-- The history's export. -->
    <message>
        <source>Exportar...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>Exportar todo...</source>
        <translation>Export all...</translation>
    </message>
    <message>
        <source>Exportar el historial</source>
        <translation>Export the history</translation>
    </message>
    <message>
        <source>Valores separados por comas (*.csv)</source>
        <translation>Comma-separated values (*.csv)</translation>
    </message>
    <message>
        <source>No se ha podido exportar el historial</source>
        <translation>The history could not be exported</translation>
    </message>
    <message>
        <source>No se ha podido guardar el archivo %s.</source>
        <translation>The file %s could not be saved.</translation>
    </message>
    <message>
        <source>Historial exportado: %d acciones.</source>
        <translation>History exported: %d actions.</translation>
    </message>
</context>
</TS>
